#!/usr/bin/env bash
# Without a locale in the environment, as in many containers: still edited, every byte kept.
# Usage: tests/terminal/locales.sh BUILD_DIR (the native build).
source "$(dirname "$0")/setup.sh" "$1"
start_server
start_shell

run "env -u LANG -u LC_ALL -u LC_CTYPE '$console'; echo NONE=\$?"
line "non-ASCII with no locale named" '\xc3\xa9\xe6\x97\xa5\n' "é日"
line "editing with no locale named" 'hello\n' helo @Left l
type_keys @Enter
wait_screen "NONE=0" || fail "with no locale named, an empty line did not end the program"
same_terminal "no locale named"

# Where the system has no UTF-8 locale at all (strace makes C.UTF-8's file missing), the line is
# read plainly, so the keys' bytes go out as typed, non-ASCII among them.
if command -v strace >/dev/null; then
  mkdir "$scratch/no-locales"
  run "env -u LANG -u LC_ALL -u LC_CTYPE LOCPATH='$scratch/no-locales' ASAN_OPTIONS=detect_leaks=0 strace -o /dev/null -P /usr/lib/locale/C.utf8/LC_CTYPE -e trace=openat -e inject=openat:error=ENOENT '$console'; echo NOUTF8=\$?"
  line "no UTF-8 locale on the system: keys go out raw" 'a\xc3\xa9\x1b[Db\n' "aé" @Left b
  type_keys @Enter
  wait_screen "NOUTF8=0" || fail "with no UTF-8 locale on the system, an empty line did not end the program"
  below_program NOUTF8= || fail "with no UTF-8 locale on the system, a blank line came after the program"
  same_terminal "no UTF-8 locale on the system"
fi

# A locale of another character set is read plainly too, whatever its name: the usual one, and
# names that sort just before and after POSIX, which alone with C is taken for no locale named.
mkdir "$scratch/locales"
for name in en_US.ISO-8859-1 O Q; do
  localedef -i en_US -f ISO-8859-1 "$scratch/locales/$name" >/dev/null 2>&1 ||
    { fail "locale $name could not be made"; continue; }
  run "env -u LC_ALL -u LC_CTYPE LOCPATH='$scratch/locales' LANG=$name '$console'; echo LATIN=\$?"
  line "an ISO-8859-1 locale named $name: keys go out raw" 'a\x1b[Db\n' a @Left b
  type_keys @Enter
  wait_screen "LATIN=0" || fail "in a locale named $name, an empty line did not end the program"
  # The terminal echoed the empty line's line end, which is the program's last.
  below_program LATIN= || fail "in a locale named $name, a blank line came after the program"
  same_terminal "an ISO-8859-1 locale named $name"
done

finish
