#!/usr/bin/env bash
# The MSI under Wine, as a user meets it: installed quietly, the program then started by name from
# a new cmd talks to the stand-in server, and removal takes away the file and the PATH entry.
#   msi_install_test.sh BUILD_DIR   (the Windows build, with the MSI made and its prefix up)
set -euo pipefail
build=$(cd "$1" && pwd)
wine64=/usr/lib/wine/wine64
export WINEDEBUG=-all WINEPREFIX=${WINEPREFIX:-$build/wineprefix}
msi=$(ls "$build"/merivault-console-*-x64.msi)
installed="$WINEPREFIX/drive_c/Program Files/merivault-console/merivault-console.exe"
environment='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'

system_path() {
  "$wine64" reg query "$environment" /v PATH </dev/null 2>/dev/null | tr -d '\r' | grep PATH
}

pathBefore=$(system_path | sed 's/.*REG_EXPAND_SZ *//')
"$wine64" "$build/merivault-stand-in.exe" </dev/null >/dev/null 2>&1 &
server=$!
trap 'kill $server 2>/dev/null; wait $server 2>/dev/null || true' EXIT

"$wine64" msiexec /i "Z:$msi" /qn </dev/null >/dev/null 2>&1
test -f "$installed" || { echo "FAILED: not installed at $installed"; exit 1; }
test -f "$(dirname "$installed")/LICENSE.txt" || { echo "FAILED: no licence beside it"; exit 1; }
system_path | grep -F 'C:\Program Files\merivault-console' >/dev/null ||
  { echo "FAILED: the program's folder is not on the system PATH"; exit 1; }
answer=$(printf 'status\n\n' | "$wine64" cmd /c 'cd /d C:\ & merivault-console' 2>/dev/null | tr -d '\r')
[ "$answer" = "Merivault: echo: status
Merivault: " ] || { echo "FAILED: started by name, the program printed: $answer"; exit 1; }

"$wine64" msiexec /x "Z:$msi" /qn </dev/null >/dev/null 2>&1
test ! -e "$installed" || { echo "FAILED: still installed after removal"; exit 1; }
if system_path | grep -F 'merivault-console' >/dev/null; then
  echo "FAILED: the PATH entry outlived the removal"
  exit 1
fi
# Wine's removal leaves the separator it added, and Wine's cmd stops looking at an empty PATH
# entry: the prefix gets its PATH back as it was, so that the test can run again.
"$wine64" reg add "$environment" /v PATH /t REG_EXPAND_SZ /d "$pathBefore" /f </dev/null >/dev/null 2>&1
echo "MSI: installs, runs by name from a new cmd, and uninstalls cleanly"
