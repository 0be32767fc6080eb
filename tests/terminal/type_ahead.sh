#!/usr/bin/env bash
# Typed while an answer is awaited: not echoed into the answer, shown after the next prompt, and
# edited there. The keys go as soon as the server has the command, well within its 80 ms.
# Usage: tests/terminal/type_ahead.sh BUILD_DIR (the native build).
source "$(dirname "$0")/setup.sh" "$1"
start_bash

start_server --delay 80
sent=0
clear_screen
type_keys "'$console'; echo status=\$?" @Enter
wait_screen "Merivault:" || fail "type-ahead: no prompt"
type_keys first @Enter
for ((i = 0; i < 100000; i++)); do
  [ "$(stat -c %s "$scratch/received")" -ge 6 ] && break
done
type_keys ahead
wait_screen "echo: first" || fail "type-ahead: no answer"
wait_screen "Merivault: ahead" || fail "type-ahead: not shown after the next prompt"
screen | grep -x "echo: first" >/dev/null || fail "type-ahead: echoed into the answer"
sent=6
line "type-ahead edited after the prompt" 'aheadx\n' @BSpace dx
type_keys @Enter
wait_shown status || fail "type-ahead: the program did not end"

finish
