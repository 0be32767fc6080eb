#!/usr/bin/env bash
# Builds the MSI from the .wxs that CMake configured: wixl makes it, msibuild adds what wixl 0.101
# cannot express, the program's folder on the system PATH (wixl 0.106 makes the Environment
# table, empty, and msibuild fills it). The same inputs make the same bytes:
# the product code comes with the .wxs (from the version), the package code is made here from
# what goes into the package, and every time in it is SOURCE_DATE_EPOCH (the last commit's time
# unless the builder sets it), as neither wixl nor msibuild reads that variable: both run on a
# clock stopped there, and the files go into the cabinet with that time.
# Given the signing settings (see sign.sh), the MSI is signed after its last edit.
#   build_msi.sh WXS PROGRAM LICENCE MSI [SIGNING_SETTINGS]
set -euo pipefail
wxs=$1
msi=$(realpath -m "$4")
epoch=$(bash "$(dirname "$0")/source_date_epoch.sh")
export TZ=UTC
at=(faketime -f "$(date -d "@$epoch" '+%Y-%m-%d %H:%M:%S')")
# wixl takes the files by names relative to where it runs.
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cp "$wxs" "$stage/merivault-console.wxs"
cp "$2" "$stage/merivault-console.exe"
cp "$3" "$stage/LICENSE.txt"
touch -d "@$epoch" "$stage"/*
rm -f "$msi"
(cd "$stage" && "${at[@]}" wixl --arch x64 -o "$msi" merivault-console.wxs)
# "=-*PATH": set on install, undone on removal, in the system's environment; "[~];" appends to
# what PATH already holds, so that removal takes out only this entry.
tables=$(msiinfo tables "$msi")
if ! grep -q -x Environment <<<"$tables"; then
  "${at[@]}" msibuild "$msi" -q 'CREATE TABLE `Environment` (`Environment` CHAR(72) NOT NULL, `Name` CHAR(255) NOT NULL LOCALIZABLE, `Value` CHAR(255) LOCALIZABLE, `Component_` CHAR(72) NOT NULL PRIMARY KEY `Environment`)'
fi
"${at[@]}" msibuild "$msi" -q "INSERT INTO \`Environment\` (\`Environment\`, \`Name\`, \`Value\`, \`Component_\`) VALUES ('ProgramOnPath', '=-*PATH', '[~];[INSTALLDIR]', 'Program')"
"${at[@]}" msibuild "$msi" -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('RemoveEnvironmentStrings', 3300)"
"${at[@]}" msibuild "$msi" -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('WriteEnvironmentStrings', 5200)"
# Windows needs a new package code for every package that differs, and only then: one made of
# the inputs and of how they are put together, shaped as a GUID.
digest=$(cat "$stage/merivault-console.wxs" "$stage/merivault-console.exe" "$stage/LICENSE.txt" "$0" |
  sha256sum | tr a-f A-F)
code="{${digest:0:8}-${digest:8:4}-5${digest:13:3}-8${digest:17:3}-${digest:20:12}}"
summary=$(msiinfo suminfo "$msi")
field() { sed -n "s/^$1: //p" <<<"$summary"; }
"${at[@]}" msibuild "$msi" -s "$(field Subject)" "$(field Author)" "$(field Template)" "$code"
if [ -n "${5:-}" ]; then
  bash "$(dirname "$0")/sign.sh" "$5" "$msi"
fi
