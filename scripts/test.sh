#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks, builds the POSIX and the Windows program, and runs
# every test of both; exits non-zero on any failure, and says in its last lines which step failed.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/install-deps.sh
source scripts/wine.sh

step="Installing what is missing"
failed=""
trap 'echo "FAILED: $step: ${failed:-$BASH_COMMAND} (exit $?)"' ERR
section() {
  step=$1
  echo "== $1"
}
# Runs a command whose output is of no interest unless it fails; then its last lines are shown.
quietly() {
  local log status=0
  log=$(mktemp)
  "$@" >"$log" 2>&1 || status=$?
  [ "$status" -eq 0 ] || { tail -n 40 "$log"; failed="$*"; }
  rm -f "$log"
  return "$status"
}
staging=""
wine_started=""
finish() {
  [ -z "$staging" ] || rm -rf "$staging"
  [ -z "$wine_started" ] || wine_down
}
trap finish EXIT

install_test_deps
jobs=$(nproc)

step="Configuring"
quietly cmake --preset native
quietly cmake --preset windows

section "Formatting and static analysis"
scripts/lint.sh
scripts/mutants.sh --check
bash tests/mutants_script_test.sh

section "POSIX build"
cmake --build --preset native -j "$jobs"
ctest --preset native

# clang is the compiler of macOS, where the POSIX program is meant to build too: warnings are
# errors in this build.
section "POSIX build with clang"
quietly cmake --preset clang
cmake --build --preset clang -j "$jobs"
ctest --preset clang

section "POSIX build with AddressSanitizer and UndefinedBehaviorSanitizer"
quietly cmake --preset asan
cmake --build --preset asan -j "$jobs"
ctest --preset asan

section "The whole program under valgrind memcheck"
MERIVAULT_PROPERTY_SECONDS=10 \
  MERIVAULT_CONSOLE_WRAPPER="valgrind --quiet --error-exitcode=99 --leak-check=full \
    --errors-for-leak-kinds=definite,indirect --show-leak-kinds=definite,indirect" \
  ctest --preset native -R 'Console|LineScreenTest.*KeepingRows'

section "Installing and packaging"
staging=$(mktemp -d)
quietly cmake --install build/native --prefix "$staging"
test -x "$staging/bin/merivault-console"
test -f "$staging/share/man/man1/merivault-console.1.gz"
quietly cpack --preset native
deb=$(ls build/native/merivault-console_*_amd64.deb)
tgz=$(ls build/native/merivault-console-*-Linux.tar.gz)
dpkg-deb -c "$deb" | grep ' \./usr/bin/merivault-console$' >/dev/null
tar tzf "$tgz" | grep '/bin/merivault-console$' >/dev/null
echo "install, .deb and .tar.gz: bin/merivault-console"
# Every package holds the licence: as Debian's copyright file in the .deb and the .tar.gz.
for listing in "$(dpkg-deb -c "$deb")" "$(tar tzvf "$tgz")"; do
  grep -q '/share/doc/merivault-console/copyright$' <<<"$listing"
done
copyright=$(dpkg-deb --fsys-tarfile "$deb" | tar xO ./usr/share/doc/merivault-console/copyright)
grep -q 'Permission is hereby granted' <<<"$copyright"
echo "licence: in the .deb and the .tar.gz"
mandoc -T lint -W warning build/native/merivault-console.1
echo "manual page: clean under mandoc -T lint"
# As root lintian says it would rather not be; what it finds is all that counts.
if ! findings=$(lintian --fail-on error,warning "$deb" 2>&1); then
  grep -v 'running with root privileges' <<<"$findings"
  exit 1
fi
echo "lintian: no errors, no warnings"
# dpkg-shlibdeps names every library the program loads, the line editor's among them.
dpkg-deb -f "$deb" Depends | grep -q 'libedit2'
echo ".deb: depends on libedit2"
dpkg-deb -f "$deb" Suggests | grep -q 'ncurses-term'
echo ".deb: suggests ncurses-term"
# Every object of the program is built with control-flow protection (IBT and shadow stack), but
# the linker marks a program with it only when all its inputs are, and Debian 12's C start files
# are not: the program carries no such mark, the kernel enforces none, and hardening-check is
# right to say so. So that one line is not asked of it, and what is there is checked instead.
for object in build/native/CMakeFiles/merivault-{console,units,ends}.dir/console/*.o \
  build/native/CMakeFiles/merivault-pipe.dir/pipe/*.o; do
  readelf -n "$object" | grep -q 'x86 feature: IBT, SHSTK' ||
    { echo "FAILED: $object is built without control-flow protection"; exit 1; }
done
if ! readelf -n /usr/lib/x86_64-linux-gnu/crt1.o | grep -q 'x86 feature'; then
  ! readelf -n build/native/merivault-console | grep -q 'x86 feature' ||
    { echo "FAILED: the program is marked for control-flow protection; the README says otherwise"; exit 1; }
  echo "control-flow protection: in every object of the program; not in the program, as crt1.o lacks it"
fi
# Branch protection (BTI, PAC) is arm64's; devscripts 2.25 asks it of amd64 too, where it offers
# to leave it out.
hardening_options=(--nocfprotection)
if grep -q -- --nobranchprotection <<<"$(hardening-check --help 2>&1)"; then
  hardening_options+=(--nobranchprotection)
fi
hardening-check "${hardening_options[@]}" build/native/merivault-console
echo "hardening-check: passed"

section "Windows build, under Wine"
cmake --build --preset windows -j "$jobs"
quietly cpack --preset windows
zip_listing=$(cd build/windows && cmake -E tar tf merivault-console-*-windows-x64.zip)
grep '/bin/merivault-console.exe$' <<<"$zip_listing" >/dev/null
grep '/LICENSE$' <<<"$zip_listing" >/dev/null
echo "zip: bin/merivault-console.exe and LICENSE"
quietly cmake --build --preset windows --target msi
msi_files=$(msiinfo export build/windows/merivault-console-*-x64.msi File)
grep -q 'LICENSE.txt' <<<"$msi_files"
echo "MSI: holds LICENSE.txt"
# The manifest's version is the project's, as the version resource's is.
version=$(sed -n 's/^project(merivault-console VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
grep -a -q "name=\"merivault-console\" version=\"$version.0\"" build/windows/merivault-console.exe
echo "manifest: version $version.0"

section "Reproducible release files"
scripts/check_reproducible.sh

section "Windows tests, under Wine"
wine_started=yes
quietly wine_up
ctest --preset windows
section "The MSI installed, upgraded and removed under Wine"
bash tests/msi_install_test.sh build/windows
section "Signing"
bash tests/signing_test.sh build/windows
