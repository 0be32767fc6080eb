#!/usr/bin/env bash
# Builds the MSI from the .wxs that CMake configured: wixl makes it, msibuild adds what wixl 0.101
# cannot express, the program's folder on the system PATH.
#   build_msi.sh WXS PROGRAM LICENCE MSI
set -euo pipefail
wxs=$1
msi=$(realpath -m "$4")
# wixl takes the files by names relative to where it runs.
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cp "$wxs" "$stage/merivault-console.wxs"
cp "$2" "$stage/merivault-console.exe"
cp "$3" "$stage/LICENSE.txt"
(cd "$stage" && wixl --arch x64 -o "$msi" merivault-console.wxs)
# "=-*PATH": set on install, undone on removal, in the system's environment; "[~];" appends to
# what PATH already holds, so that removal takes out only this entry.
msibuild "$msi" -q 'CREATE TABLE `Environment` (`Environment` CHAR(72) NOT NULL, `Name` CHAR(255) NOT NULL LOCALIZABLE, `Value` CHAR(255) LOCALIZABLE, `Component_` CHAR(72) NOT NULL PRIMARY KEY `Environment`)'
msibuild "$msi" -q "INSERT INTO \`Environment\` (\`Environment\`, \`Name\`, \`Value\`, \`Component_\`) VALUES ('ProgramOnPath', '=-*PATH', '[~];[INSTALLDIR]', 'Program')"
msibuild "$msi" -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('RemoveEnvironmentStrings', 3300)"
msibuild "$msi" -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('WriteEnvironmentStrings', 5200)"
