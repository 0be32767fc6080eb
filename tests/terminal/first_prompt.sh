#!/usr/bin/env bash
# Keys typed as soon as the first prompt shows are the editor's, not echoed by the terminal
# too: strace holds the program for 1.5 s after the prompt is written.
# Usage: tests/terminal/first_prompt.sh BUILD_DIR (the native build).
source "$(dirname "$0")/setup.sh" "$1"
start_server
start_shell

if command -v strace >/dev/null; then
  run "LANG=C.UTF-8 ASAN_OPTIONS=detect_leaks=0 strace -o /dev/null -e trace=write -e inject=write:delay_exit=1500000:when=1 '$console'"
  line "keys typed as the first prompt shows" 'abc\n' abc
  wait_screen "echo: abc" || fail "keys typed as the first prompt shows: no answer"
  [ "$(screen | grep -v '^$' | tail -3 | tr '\n' '|')" = "Merivault: abc|echo: abc|Merivault:|" ] ||
    fail "keys typed as the first prompt shows were not shown once, after the prompt"
  type_keys @Enter
  wait_prompt || fail "keys typed as the first prompt shows: an empty line did not end the program"
  same_terminal "keys typed as the first prompt shows"
fi

finish
