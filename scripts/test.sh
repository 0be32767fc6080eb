#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks, builds the POSIX and the Windows program, and runs
# every test of both; exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/install-deps.sh
source scripts/wine.sh

install_missing cmake make g++ libgtest-dev googletest g++-mingw-w64-x86-64-posix wine64 \
  clang-format clang-tidy cppcheck valgrind dpkg-dev tmux
jobs=$(nproc)

cmake --preset native >/dev/null
cmake --preset windows >/dev/null

echo "== Formatting and static analysis"
scripts/lint.sh

echo "== POSIX build"
cmake --build --preset native -j "$jobs"
ctest --preset native

echo "== POSIX build with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan

echo "== The whole program under valgrind memcheck"
MERIVAULT_PROPERTY_SECONDS=10 \
  MERIVAULT_CONSOLE_WRAPPER="valgrind --quiet --error-exitcode=99 --leak-check=full \
    --errors-for-leak-kinds=definite,indirect --show-leak-kinds=definite,indirect" \
  ctest --preset native -R 'Console'

echo "== Installing and packaging"
staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT
cmake --install build/native --prefix "$staging" >/dev/null
test -x "$staging/bin/merivault-console"
cpack --preset native >/dev/null
dpkg-deb -c build/native/merivault-console_*_amd64.deb | grep ' \./usr/bin/merivault-console$' >/dev/null
tar tzf build/native/merivault-console-*-Linux.tar.gz | grep '/bin/merivault-console$' >/dev/null
echo "install, .deb and .tar.gz: bin/merivault-console"

echo "== Windows build, under Wine"
cmake --build --preset windows -j "$jobs"
cpack --preset windows >/dev/null
(cd build/windows && cmake -E tar tf merivault-console-*-windows-x64.zip) |
  grep '/bin/merivault-console.exe$' >/dev/null
echo "zip: bin/merivault-console.exe"
trap 'rm -rf "$staging"; wine_down' EXIT
wine_up
ctest --preset windows
