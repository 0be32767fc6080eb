#!/usr/bin/env bash
# Stopped and continued at bash, the line is on the screen once, as it stands, where the next key
# goes: after Ctrl+Z, bg and fg, drawn again below what bash wrote; after continues that nobody
# stopped it for (a supervisor's SIGCONT), left where it is; after a SIGSTOP from elsewhere, which
# no program can catch and after which bash gives the terminal back in its own settings, drawn
# again below, in the editor's settings again, so that keys edit and are not echoed.
# Usage: tests/terminal/continued.sh BUILD_DIR (the native build).
source "$(dirname "$0")/setup.sh" "$1"
start_server
start_bash

# How many rows show the prompt: one, for a line drawn once.
prompts() { screen | grep -c 'Merivault:' || true; }

started() {
  rm -f "$scratch/pid"
  clear_screen
  type_keys "sh -c 'echo \$\$ >\"$scratch/pid\"; exec \"\$0\"' '$console'" @Enter
  wait_file "$scratch/pid" || fail "$1: the program did not start"
  pid=$(cat "$scratch/pid")
  wait_screen "Merivault:" || fail "$1: no prompt"
  type_keys abc
  wait_screen "Merivault: abc" || fail "$1: abc was not shown"
}

started "Ctrl+Z, bg and fg"
type_keys @C-z
wait_screen "Stopped" || fail "Ctrl+Z did not stop the program"
clear_screen
type_keys bg @Enter
wait_stopped "$pid" || fail "continued in the background, the program did not stop again"
type_keys fg @Enter
type_keys d
wait_screen "Merivault: abcd" || fail "Ctrl+Z, bg and fg: the line was not drawn again"
[ "$(prompts)" = 1 ] || fail "Ctrl+Z, bg and fg: the line is shown more than once"
line "Ctrl+Z, bg and fg" 'abcXd\n' @Left X
type_keys @Enter
wait_prompt || fail "Ctrl+Z, bg and fg: an empty line did not end the program"

started "continues nobody stopped it for"
kill -CONT "$pid"
kill -CONT "$pid"
sleep 0.3
type_keys d
wait_screen "Merivault: abcd" || fail "continued twice: d was not shown"
[ "$(prompts)" = 1 ] || fail "continued twice: the line is shown more than once"
line "continued twice" 'abcXd\n' @Left X
type_keys @Enter
wait_prompt || fail "continued twice: an empty line did not end the program"

started "a SIGSTOP from elsewhere"
kill -STOP "$pid"
wait_screen "Stopped" || fail "SIGSTOP: bash did not take the terminal"
clear_screen
type_keys fg @Enter
type_keys d
wait_screen "Merivault: abcd" || fail "SIGSTOP, then fg: the line was not drawn again"
[ "$(prompts)" = 1 ] || fail "SIGSTOP, then fg: the line is shown more than once"
line "SIGSTOP, then fg" 'abcXd\n' @Left X
screen | grep -F '^[' >/dev/null && fail "SIGSTOP, then fg: the terminal echoed the keys"
type_keys @Enter
wait_prompt || fail "SIGSTOP, then fg: an empty line did not end the program"
# Stopped from elsewhere while Ctrl+V waits for the key to take as it is: taken back in the
# settings it was stopped in, so that Ctrl+C then is that key, as after Ctrl+Z, and ends nothing.
# Each key is typed only once the terminal is in the settings for it (no signal keys), so that
# the terminal, not the program, never sees a Ctrl+C typed too soon.
keys_taken_as_they_are() { stty -a <"$(tmux_ display -p -t term '#{pane_tty}')" | grep -q -- '-isig'; }
started "a SIGSTOP after Ctrl+V"
type_keys @C-v
wait_for 20 "SIGSTOP after Ctrl+V: Ctrl+V did not take the terminal for its key" keys_taken_as_they_are
kill -STOP "$pid"
wait_screen "Stopped" || fail "SIGSTOP after Ctrl+V: bash did not take the terminal"
clear_screen
type_keys fg @Enter
wait_for 20 "SIGSTOP after Ctrl+V, then fg: the settings for Ctrl+V's key were not taken back" \
  keys_taken_as_they_are
type_keys @C-c
wait_screen "Merivault: abc^C" || fail "SIGSTOP after Ctrl+V, then fg: Ctrl+C was not taken as it is"
line "SIGSTOP after Ctrl+V, then fg" 'abc\x03d\n' d
type_keys @Enter
wait_prompt || fail "SIGSTOP after Ctrl+V, then fg: an empty line did not end the program"
same_terminal "stopped and continued"

finish
