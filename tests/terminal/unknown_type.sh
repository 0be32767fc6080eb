#!/usr/bin/env bash
# A terminal type with no entry here is edited with dumb settings, and nothing is said of it.
# Usage: tests/terminal/unknown_type.sh BUILD_DIR (the native build).
source "$(dirname "$0")/setup.sh" "$1"
start_server
start_shell

run "TERM=xterm-kitty LANG=C.UTF-8 '$console' 2>'$scratch/complaints'; echo KITTY=\$?"
line "a line typed with an unknown terminal type" 'hello\n' hello
type_keys @Enter
wait_screen "KITTY=0" || fail "with an unknown terminal type, an empty line did not end the program"
[ ! -s "$scratch/complaints" ] || fail "an unknown terminal type: $(cat "$scratch/complaints")"

finish
