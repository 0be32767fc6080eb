#!/usr/bin/env bash
# The editor wakes from its wait for a key, when a resize or a continue comes, through a pipe of
# its own that its signal handlers write to. Where that pipe cannot be made, or made non-blocking
# (the third fcntl, after the terminal's two), the line is still edited, a resize that comes
# during the wait is drawn at once (poll fails with EINTR, on Linux), and no end of the pipe is
# left open.
# Usage: tests/terminal/wake_failures.sh BUILD_DIR (the native build).
source "$(dirname "$0")/setup.sh" "$1"
start_bash

wake_failures=(
  "no pipe for the wake-up|pipe,pipe2|pipe,pipe2:error=EMFILE"
  "a wake-up pipe that cannot be made non-blocking|fcntl|fcntl:error=EINVAL:when=3"
)
for entry in "${wake_failures[@]}"; do
  command -v strace >/dev/null || break
  IFS='|' read -r name calls injected <<<"$entry"
  start_server
  sent=0
  rm -f "$scratch/pid"
  clear_screen
  type_keys "sh -c 'echo \$\$ >\"$scratch/pid\"; exec \"\$@\"' sh env ASAN_OPTIONS=detect_leaks=0 strace -o /dev/null -e trace=$calls -e inject=$injected '$console'; echo status=\$?" @Enter
  wait_screen "Merivault:" || fail "$name: no prompt"
  type_keys "$across"
  wait_screen "Merivault: $across" || fail "$name: what was typed was not shown"
  under_strace=$(cat "/proc/$(cat "$scratch/pid")/task/$(cat "$scratch/pid")/children" 2>/dev/null | tr -d ' ')
  [ -n "$under_strace" ] || fail "$name: the program was not found under strace"
  pipes=$(find "/proc/$under_strace/fd" -lname 'pipe:*' 2>/dev/null | wc -l)
  [ "$pipes" = 0 ] || fail "$name: $pipes ends of a pipe were left open"
  clear_screen
  tmux_ resize-window -t term -x 120
  across_drawn_again "$name" "after a resize" "the line edited after a resize"
done

finish
