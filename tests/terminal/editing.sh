#!/usr/bin/env bash
# Editing, in a UTF-8 locale: the keys people press by habit edit the line, and the stand-in
# server receives, byte for byte, the line as it stands when Enter is pressed. The history is this
# run's: Up and Down walk the lines typed so far.
# Usage: tests/terminal/editing.sh BUILD_DIR (the native build).
source "$(dirname "$0")/setup.sh" "$1"
start_server
start_shell

long=$(printf 'L%.0s' $(seq 1 1100))
run "LANG=C.UTF-8 '$console'; echo EXIT=\$?"
line "a typed line" 'hello\n' hello
line "Tab arrives as a tab" 'a\tb\n' a @Tab b
line "Up, Up recalls the line before last" 'hello\n' @Up @Up
line "Left mends the middle of a line" 'hello\n' helo @Left l
line "Backspace" 'abc\n' abx @BSpace c
line "Ctrl+A, then text" 'hello world\n' world @C-a "hello "
line "Ctrl+E after Ctrl+A" 'abcd\n' abc @C-a @C-e d
line "Ctrl+K" 'ab\n' abcdef @C-a @Right @Right @C-k
line "Ctrl+U" 'def\n' "abc def" @Left @Left @Left @C-u
line "Ctrl+W" 'abc xyz\n' "abc def" @C-w xyz
line "Home, End, Delete" 'abc\n' bcX @Home a @End @Left @DC
line "Up, Up, Down" 'abc\n' @Up @Up @Down
line "Ctrl+P, Ctrl+P, Ctrl+N" 'abc\n' @C-p @C-p @C-n
line "a line equal to the one before is not kept twice" 'abc xyz\n' @Up @Up
line "non-ASCII" '\xc3\xa9 \xc3\xb6 \xe6\x97\xa5\xe6\x9c\xac\n' "é ö 日本"
line "Left over a multibyte character inserts before it" '\xe6\x97\xa5x\xe6\x9c\xac\n' "日本" @Left x
line "a 1,100-character line arrives whole" "$long\n" "$long"
wait_screen "echo: $(printf 'L%.0s' $(seq 1 77))" ||
  fail "a 1,100-character line: no answer to its second piece of 77 characters"
# The pieces as the server got them: 1,023 characters, then 77 and the line feed.
screen | grep -x -F "Merivault: echo: $(printf 'L%.0s' $(seq 1 77))" >/dev/null ||
  fail "a 1,100-character line: its second piece was not 77 characters"
[ "$(screen | grep -c '^Merivault: echo: L')" -eq 1 ] ||
  fail "a 1,100-character line: its second piece was not shown after a prompt of its own"
type_keys @C-d
wait_screen "EXIT=0" || fail "Ctrl+D on an empty line did not end the program with 0"
screen | grep -q '^EXIT=0$' || fail "Ctrl+D: the next output did not begin on a line of its own"
below_program EXIT= || fail "Ctrl+D: a blank line came before the next output"
same_terminal "Ctrl+D"

finish
