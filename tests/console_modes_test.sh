#!/usr/bin/env bash
# Every way out of the Windows program checked on the console it wrote, from a second program on
# the same console (console_modes.exe, attached with AttachConsole): Wine's console on a
# pseudo-terminal, typed at through tmux, cmd at it; the console's input and output modes read
# at cmd's prompt before the program starts, at the program's prompt once it has set its own,
# and at cmd's prompt again after each way out, which must find the console as it was.
# Usage: console_modes_test.sh BUILD_DIR (the Windows build, with its prefix).
set -euo pipefail
build=$(cd "$1" && pwd)
wine64=/usr/lib/wine/wine64
export WINEDEBUG=-all WINEPREFIX=${WINEPREFIX:-$build/wineprefix}
scratch=$(mktemp -d)
socket=""
failures=0

stop() {
  [ -z "$socket" ] || tmux -L "$socket" kill-server 2>/dev/null || true
  rm -rf "$scratch"
}
trap stop EXIT

screen() { tmux -L "$socket" capture-pane -t modes -p -J; }

fail() {
  echo "FAILED: $*"
  echo "--- screen"
  screen | grep -v '^$' || true
  failures=$((failures + 1))
}

source "$(dirname "$0")/typing.sh"

# The modes of the console that the process named $1 is on, read from outside it.
modes() { (cd "$build" && "$wine64" console_modes.exe "$1" </dev/null 2>&1 | tr -d '\r'); }

cmd_prompts_shown() { [ "$(screen | grep -c -E '^Z:[^>]*>' || true)" -ge "$1" ]; }
# Waits up to 20 s for the screen to show cmd's prompt $1 times.
wait_cmd_prompts() { wait_for 20 "" cmd_prompts_shown "$1"; }

# The ways out, each a name and what ends the program at its prompt.
way_out() {
  case $1 in
  empty-line) tmux -L "$socket" send-keys -t modes Enter ;;
  ctrl-z) tmux -L "$socket" send-keys -t modes C-z Enter ;;
  ctrl-c) tmux -L "$socket" send-keys -t modes C-c ;;
  # The copy of the program whose console writes fail after its first prompt: a line typed, its
  # next prompt cannot be written.
  failed-write) tmux -L "$socket" send-keys -t modes -l hello && tmux -L "$socket" send-keys -t modes Enter ;;
  esac
}

# One way out: the program started from cmd at a console of its own; the console's modes read
# at cmd's prompt before, by a second program held on the console while the program runs (once
# the program has set its own, and the moment it has gone), and at cmd's prompt again after.
check() {
  local name=$1 program=${2:-merivault-console.exe} before during after
  socket="merivault-modes-$$-$name"
  tmux -L "$socket" new-session -d -s modes -x 200 -y 50 "cd '$build' && LANG=C.UTF-8 '$wine64' cmd; sleep 600"
  wait_cmd_prompts 1 || { fail "$name: no prompt from cmd"; return; }
  before=$(modes cmd.exe)
  case $before in
  input*) ;;
  *) fail "$name: the console's modes could not be read before: $before"; return ;;
  esac
  tmux -L "$socket" send-keys -t modes -l -- "$program"
  tmux -L "$socket" send-keys -t modes Enter
  wait_screen "Merivault:" || { fail "$name: no prompt"; return; }
  : >"$scratch/watch"
  (cd "$build" && "$wine64" console_modes.exe "$program" watch </dev/null \
    >"$scratch/watch" 2>&1) &
  local watcher=$!
  wait_for 20 "" test -s "$scratch/watch" || true
  during=$(head -n 1 "$scratch/watch" | tr -d '\r')
  # The program's own mode: the output's as found with ENABLE_VIRTUAL_TERMINAL_PROCESSING (4).
  local input output expected
  read -r _ input _ output <<<"$before"
  expected=$(printf 'input %s output %x' "$input" $((0x$output | 4)))
  [ "$during" = "$expected" ] ||
    fail "$name: at the program's prompt the console has \"$during\", not \"$expected\""
  way_out "$name"
  wait "$watcher" || fail "$name: the program did not end, or its console could not be read: $(tr -d '\r' <"$scratch/watch")"
  if [ "$name" = failed-write ]; then
    wait_screen "merivault-console: cannot write" ||
      fail "$name: the program did not leave by its failed write"
  fi
  after=$(sed -n 2p "$scratch/watch" | tr -d '\r')
  [ "$after" = "$before" ] ||
    fail "$name: as the program ended the console had \"$after\", not \"$before\" as found"
  # Wine's cmd goes with a Ctrl+C typed at a program it started, and its console with it.
  if [ "$name" != ctrl-c ]; then
    wait_cmd_prompts 2 || fail "$name: cmd did not prompt again"
    after=$(modes cmd.exe)
    [ "$after" = "$before" ] ||
      fail "$name: at cmd's prompt after the program the console has \"$after\", not \"$before\""
  fi
  tmux -L "$socket" kill-server
  socket=""
}

for way in empty-line ctrl-z ctrl-c; do
  check "$way"
done
check failed-write console_write_fails.exe

if [ "$failures" -ne 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "console modes: every way out left the console as found"
