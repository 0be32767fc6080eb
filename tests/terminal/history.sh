#!/usr/bin/env bash
# History gives a line back as it was entered, trailing spaces and all.
# Usage: tests/terminal/history.sh BUILD_DIR (the native build).
source "$(dirname "$0")/setup.sh" "$1"
start_bash

start_server
sent=0
clear_screen
type_keys "'$console'; echo status=\$?" @Enter
wait_screen "Merivault:" || fail "history: no prompt"
line "a line ending in spaces" 'abc  \n' "abc  "
line "the same line recalled" 'abc  \n' @Up
line "recalled and mended" 'abc  d\n' @Up d
line "an older one, then back to what was being typed" 'new\n' new @Up @Up @Down @Down
line "Down on the line being typed goes nowhere: Up then recalls the newest" 'new\n' draft @Down @Up
type_keys @Enter
wait_shown status || fail "history: the program did not end"

finish
