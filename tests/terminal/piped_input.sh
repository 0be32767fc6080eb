#!/usr/bin/env bash
# Input from a pipe, output at the terminal: what comes after the program begins on a line of its
# own, right below the program's last line, whether the input ends after a prompt or after an
# answer (a last line without its line feed), or an empty line ends it.
# Usage: tests/terminal/piped_input.sh BUILD_DIR (the native build).
source "$(dirname "$0")/setup.sh" "$1"
start_server
start_shell

for input in 'one\n' 'one\n\n' 'one'; do
  clear_screen
  type_keys "printf '$input' | '$console'; echo ENDED=\$?" @Enter
  wait_screen "ENDED=0" || fail "input $input from a pipe: the program did not end with 0"
  screen | grep '^ENDED=0$' >/dev/null || fail "input $input from a pipe: the shell's output was glued to a prompt"
  below_program ENDED= || fail "input $input from a pipe: a blank line came before the shell's output"
done

finish
