#!/usr/bin/env bash
# A resize or a continue that lands after the editor has looked at what its handlers noted and
# before it waits for a key is drawn at once, with no key pressed. A preloaded poll holds the
# wait there while the window is resized and the screen is cleared on tmux's side, and then
# raises the signal; the line, wider than the window, must be drawn again, and edited after.
# Usage: tests/terminal/signal_before_wait.sh BUILD_DIR (the native build).
source "$(dirname "$0")/setup.sh" "$1"
start_bash

if sanitized; then
  echo "terminal: the signal before the wait for a key is not tried under the sanitizers"
else
  for entry in WINCH:120 CONT:200; do
    signal=${entry%:*} width=${entry#*:}
    name="SIG$signal just before the wait for a key"
    rm -rf "$scratch/steps"
    mkdir "$scratch/steps"
    start_server
    sent=0
    clear_screen
    type_keys "LD_PRELOAD='$build/libsignal_in_poll.so' MERIVAULT_POLL_STEPS='$scratch/steps' MERIVAULT_POLL_SIGNAL=$(kill -l "$signal") '$console'; echo status=\$?" @Enter
    wait_screen "Merivault:" || fail "$name: no prompt"
    type_keys "${across%?}"
    wait_screen "Merivault: ${across%?}" || fail "$name: what was typed was not shown"
    touch "$scratch/steps/armed"
    type_keys "${across: -1}"
    wait_file "$scratch/steps/held" || fail "$name: the preloaded poll was not reached"
    wait_screen "Merivault: $across" || fail "$name: the last key was not shown"
    tmux_ resize-window -t term -x "$width"
    clear_screen
    touch "$scratch/steps/go"
    across_drawn_again "$name" "until a key came" "the line edited after"
  done
fi

finish
