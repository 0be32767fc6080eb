#!/usr/bin/env bash
# Each answer in one write, a long one of several lines too: a terminal's standard output is
# otherwise flushed at each line end.
# Usage: tests/terminal/one_write.sh BUILD_DIR (the native build).
source "$(dirname "$0")/setup.sh" "$1"
start_shell

if command -v strace >/dev/null; then
  answer=$(printf 'line %s of the answer\n' $(seq 1 30))
  start_server --answer "$answer"
  sent=0
  run "LANG=C.UTF-8 strace -o '$scratch/writes' -e trace=write -s 4096 '$console'"
  line "a command whose answer has 30 lines" 'status\n' status
  wait_screen "line 30 of the answer" || fail "the answer of 30 lines was not shown"
  type_keys @Enter
  wait_prompt || true
  sleep 0.3
  count=$(grep -c '^write(1, "line 1 of' "$scratch/writes" || true)
  whole=$(grep -c '^write(1, "line 1 of.*line 30 of the answer\\n"' "$scratch/writes" || true)
  [ "$count" -eq 1 ] && [ "$whole" -eq 1 ] ||
    fail "the answer of 30 lines did not reach the terminal in one write: $(grep -c '^write(1' "$scratch/writes") writes"
fi

finish
