#!/usr/bin/env bash
# Where the editor cannot be set up (here /dev/null, which takes libedit's complaints, refused by
# strace), the program reads the terminal plainly, as through a pipe: the line typed reaches the
# server as the terminal's own editing made it, no end of the wake-up pipe it made on the way is
# left open, and an empty line ends it with status 0.
# Usage: tests/terminal/editor_refused.sh BUILD_DIR (the native build).
source "$(dirname "$0")/setup.sh" "$1"
start_bash

if command -v strace >/dev/null; then
  start_server
  sent=0
  rm -f "$scratch/pid"
  type_keys "sh -c 'echo \$\$ >\"$scratch/pid\"; exec \"\$@\"' sh env ASAN_OPTIONS=detect_leaks=0 strace -o /dev/null -P /dev/null -e trace=openat -e inject=openat:error=ENFILE '$console'; echo status=\$?" @Enter
  wait_screen "Merivault:" || fail "no prompt"
  # The terminal's own editing: the letter before Backspace is gone before the program reads.
  line "a line read plainly" "abd\n" abc @BSpace d
  under_strace=$(cat "/proc/$(cat "$scratch/pid")/task/$(cat "$scratch/pid")/children" 2>/dev/null | tr -d ' ')
  [ -n "$under_strace" ] || fail "the program was not found under strace"
  pipes=$(find "/proc/$under_strace/fd" -lname 'pipe:*' 2>/dev/null | wc -l)
  [ "$pipes" = 0 ] || fail "$pipes ends of a pipe were left open"
  type_keys @Enter
  wait_shown status || fail "the program did not end"
  [ "$(shown status)" = 0 ] || fail "the program ended with $(shown status)"
  same_terminal "an empty line after plain reading"
fi

finish
