#!/usr/bin/env bash
# The MSI under Wine, as a user meets it: installed quietly, the program then started by name from
# a new cmd talks to the stand-in server; a newer version's MSI replaces it, an older one is then
# refused; and removal takes away the file and the PATH entry, leaving PATH as it was found.
#   msi_install_test.sh BUILD_DIR [MSI]   (the Windows build, with its MSI made and its prefix
#   up; MSI, when given, is tried in place of the build's own)
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/.." && pwd)
wine64=/usr/lib/wine/wine64
export WINEDEBUG=-all WINEPREFIX=${WINEPREFIX:-$build/wineprefix}
msi=${2:-$(ls "$build"/merivault-console-*-x64.msi)}
installed="$WINEPREFIX/drive_c/Program Files/merivault-console/merivault-console.exe"
environment='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'
uninstall='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
scratch=$(mktemp -d)

system_path() {
  "$wine64" reg query "$environment" /v PATH </dev/null 2>/dev/null | tr -d '\r' | grep PATH |
    sed 's/.*REG_EXPAND_SZ *//'
}
# The versions of merivault-console that Windows Installer has registered, one a line.
registered() {
  "$wine64" reg query "$uninstall" /s </dev/null 2>/dev/null | tr -d '\r' |
    awk '/^HKEY/ { name = ""; version = "" } $1 == "DisplayName" { name = $3 }
         $1 == "DisplayVersion" { version = $3 }
         name == "merivault-console" && version != "" { print version; name = "" }' | sort
}
msiexec() { "$wine64" msiexec "$@" </dev/null >/dev/null 2>&1; }
fail() {
  echo "FAILED: $*"
  exit 1
}

pathBefore=$(system_path)
"$wine64" "$build/merivault-stand-in.exe" </dev/null >/dev/null 2>&1 &
server=$!
trap 'kill $server 2>/dev/null; wait $server 2>/dev/null || true; rm -rf "$scratch"' EXIT

version=$(sed -n 's/.*Version="\([0-9.]*\)".*/\1/p' "$build/merivault-console.wxs" | head -1)
msiexec /i "Z:$msi" /qn || fail "the install failed"
test -f "$installed" || fail "not installed at $installed"
test -f "$(dirname "$installed")/LICENSE.txt" || fail "no licence beside it"
system_path | grep -F 'C:\Program Files\merivault-console' >/dev/null ||
  fail "the program's folder is not on the system PATH"
answer=$(printf 'status\n\n' | "$wine64" cmd /c 'cd /d C:\ & merivault-console' 2>/dev/null | tr -d '\r')
[ "$answer" = "Merivault: echo: status
Merivault: " ] || fail "started by name, the program printed: $answer"
[ "$(registered)" = "$version" ] || fail "registered after the install: $(registered)"

# The next version, made as the build makes it: the same upgrade code, a product code of its own.
IFS=. read -r major minor _ <<<"$version"
newer="$major.$((minor + 1)).0"
upgradeCode=$(sed -n 's/.*UpgradeCode="\([^"]*\)".*/\1/p' "$build/merivault-console.wxs")
cat >"$scratch/code.cmake" <<'CMAKE'
string(UUID code NAMESPACE ${NAMESPACE} NAME "${NAME}" TYPE SHA1 UPPER)
message("${code}")
CMAKE
newerCode=$(cmake -DNAMESPACE="$upgradeCode" -DNAME="merivault-console $newer" -P "$scratch/code.cmake" 2>&1)
sed -e "s/Version=\"$version\"/Version=\"$newer\"/" -e "s/Product Id=\"[^\"]*\"/Product Id=\"$newerCode\"/" \
  "$build/merivault-console.wxs" >"$scratch/newer.wxs"
grep -q "Product Id=\"$newerCode\"" "$scratch/newer.wxs" || fail "no newer .wxs could be made"
bash "$source_dir/packaging/build_msi.sh" "$scratch/newer.wxs" "$build/merivault-console.exe" \
  "$source_dir/LICENSE" "$scratch/newer.msi"
msiexec /i "Z:$scratch/newer.msi" /qn || fail "the newer version's install failed"
[ "$(registered)" = "$newer" ] || fail "after the upgrade, registered: $(registered | tr '\n' ' ')"
test -f "$installed" || fail "the upgrade took the program away"
if msiexec /i "Z:$msi" /qn; then
  fail "an older version was installed over a newer one"
fi
[ "$(registered)" = "$newer" ] || fail "after the refused downgrade, registered: $(registered | tr '\n' ' ')"

msiexec /x "Z:$scratch/newer.msi" /qn || fail "the removal failed"
test ! -e "$installed" || fail "still installed after removal"
[ -z "$(registered)" ] || fail "still registered after removal: $(registered)"
# "[~];" is Windows Installer's documented way to append to PATH with a separator that removal
# takes out with the entry (ICE65). Wine's removal leaves the separator behind, one for each
# entry it takes out; past that, PATH must be exactly as found.
pathAfter=$(system_path)
[ "${pathAfter%"${pathAfter##*[!;]}"}" = "${pathBefore%"${pathBefore##*[!;]}"}" ] ||
  fail "PATH after removal is $pathAfter, not $pathBefore as found"
# Wine's cmd stops looking at an empty PATH entry: the prefix gets its PATH back as it was, so
# that the test can run again.
"$wine64" reg add "$environment" /v PATH /t REG_EXPAND_SZ /d "$pathBefore" /f </dev/null >/dev/null 2>&1
echo "MSI: installs, runs by name from a new cmd, is replaced by a newer version and not by an older one, and uninstalls cleanly"
