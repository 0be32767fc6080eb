#!/usr/bin/env bash
# Resized while stopped: the editor draws at the new width once continued. Seventy characters
# and Home make the line wrap at 40 columns and take the cursor back over the wrap.
# Usage: tests/terminal/resize_stopped.sh BUILD_DIR (the native build).
source "$(dirname "$0")/setup.sh" "$1"
start_server
start_shell

seventy=$(printf 'abcdefghij%.0s' 1 2 3 4 5 6 7)
for width in 40 120; do
  run "LANG=C.UTF-8 '$console'"
  type_keys x
  wait_screen "Merivault: x" || fail "resized to $width columns while stopped: x was not shown"
  type_keys @C-z
  wait_screen "Stopped" || fail "Ctrl+Z did not stop the program"
  tmux_ resize-window -t term -x "$width"
  clear_screen
  type_keys "fg" @Enter
  wait_screen "Merivault: x" || fail "resized to $width columns while stopped: the line was not drawn again"
  type_keys "$seventy" @Home ZZZ
  wait_screen "Merivault: ZZZx$seventy" ||
    fail "resized to $width columns while stopped: the line is not shown as it stands"
  line "a line edited after a resize to $width columns while stopped" "ZZZx$seventy\n"
  type_keys @Enter
  wait_prompt || true
  tmux_ resize-window -t term -x 200
  same_terminal "a resize while stopped"
done

finish
