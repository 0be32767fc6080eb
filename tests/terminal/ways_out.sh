#!/usr/bin/env bash
# The ways out other than Ctrl+D (which editing.sh takes): an empty line, Ctrl+C, and a stop with
# Ctrl+Z and fg on the way.
# Usage: tests/terminal/ways_out.sh BUILD_DIR (the native build).
source "$(dirname "$0")/setup.sh" "$1"
start_server
start_shell

run "LANG=C.UTF-8 '$console'"
type_keys @Enter
wait_prompt || fail "an empty line did not end the program"
same_terminal "an empty line"

run "LANG=C.UTF-8 '$console'"
type_keys "half a line"
wait_screen "Merivault: half a line" || fail "Ctrl+C: what was typed was not shown"
type_keys @C-c
wait_prompt || fail "Ctrl+C: the shell did not prompt again"
same_terminal "Ctrl+C"

# The terminal drops the keys not yet read when Ctrl+Z comes: it waits for the line to be drawn.
run "LANG=C.UTF-8 '$console'"
type_keys abc
wait_screen "Merivault: abc" || fail "Ctrl+Z: what was typed was not shown"
type_keys @C-z
wait_screen "Stopped" || fail "Ctrl+Z did not stop the program"
same_terminal "Ctrl+Z (stopped)"
clear_screen
type_keys "fg; echo FG=\$?" @Enter
wait_screen "Merivault: abc" || fail "fg: the line was not drawn again"
line "the line typed before Ctrl+Z goes on after fg" 'abcd\n' d
type_keys @Enter
wait_screen "FG=0" || fail "after fg, an empty line did not end the program with 0"
same_terminal "Ctrl+Z and fg"

finish
