#!/usr/bin/env bash
# An answer is shown, not obeyed: a query in it is written visibly, so the terminal never types a
# reply of its own into the next command; colours and attributes stay.
# Usage: tests/terminal/answer_shown.sh BUILD_DIR (the native build).
source "$(dirname "$0")/setup.sh" "$1"
start_shell

start_server --answer "$(printf 'ok\033[6n \033[1mbold\033[0m \033]0;title\007 \302\233c\rX')"
sent=0
run "LANG=C.UTF-8 '$console'"
line "a command whose answer asks the terminal where its cursor is" 'first\n' first
wait_screen 'ok^[[6n bold ^[]0;title^G M-^[c^MX' || fail "the answer was not shown in visible form"
screen | grep -F '^[[1m' >/dev/null && fail "a colour or attribute was not kept"
sleep 0.3
line "the next command holds only what was typed" 'second\n' second
type_keys @Enter
wait_prompt || fail "an empty line did not end the program"

finish
