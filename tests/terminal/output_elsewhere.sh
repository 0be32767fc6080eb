#!/usr/bin/env bash
# With its output on another terminal than its input (a second window), the program edits at the
# terminal it reads: the settings it takes there, takes again at fg after Ctrl+Z and after a
# SIGSTOP from elsewhere (read from another process as it edits), and gives back at the end are
# its input's; the terminal it writes to keeps its own throughout.
# Usage: tests/terminal/output_elsewhere.sh BUILD_DIR (the native build).
source "$(dirname "$0")/setup.sh" "$1"
start_server
start_bash
tmux_ new-window -d -t term -n out "exec sleep 600"
input=$(tmux_ display-message -p -t term:0 '#{pane_tty}')
output=$(tmux_ display-message -p -t term:out '#{pane_tty}')
# Unlike the input's, so that the input's settings put on it show.
stty -F "$output" intr ^G
output_before=$(stty -g -F "$output")
written() { tmux_ capture-pane -t term:out -p -J | sed 's/ *$//'; }
written_holds() { written | grep -q -F -- "$1"; }
settings_are() { [ "$(stty -g -F "$1")" = "$2" ]; }
# Both terminals' settings at a step named $1: the input's as $2, the output's as found.
settings() {
  wait_for 20 "" settings_are "$input" "$2" ||
    fail "$1: the input's terminal is $(stty -g -F "$input"), not $2"
  settings_are "$output" "$output_before" ||
    fail "$1: the output's terminal was changed to $(stty -g -F "$output")"
}

type_keys "sh -c 'echo \$\$ >\"$scratch/pid\"; exec \"\$0\"' '$console' >'$output' 2>'$scratch/complaints'" @Enter
wait_file "$scratch/pid" || fail "the program did not start"
pid=$(cat "$scratch/pid")
wait_for 20 "" written_holds "Merivault:" || fail "no prompt on the output's terminal"
type_keys abc
wait_for 20 "" written_holds "Merivault: abc" || fail "abc was not drawn on the output's terminal"
editing=$(stty -g -F "$input")
[ "$editing" != "$(cat "$scratch/stty.before")" ] || fail "the input's terminal was not taken for editing"
settings "editing" "$editing"

type_keys @C-z
wait_screen "Stopped" || fail "Ctrl+Z did not stop the program"
type_keys fg @Enter
settings "continued by fg" "$editing"

kill -STOP "$pid"
wait_stopped "$pid" || fail "SIGSTOP did not stop the program"
type_keys fg @Enter
settings "continued by fg after a SIGSTOP" "$editing"

line "the line edited across the stops" 'abcd\n' d
type_keys @Enter
gone() { ! kill -0 "$pid" 2>/dev/null; }
wait_for 20 "" gone || fail "an empty line did not end the program"
# The status of the job that fg brought back.
type_keys "echo status=\$?" @Enter
wait_shown status || fail "no status shown"
[ "$(shown status)" = 0 ] || fail "the program ended with $(shown status): $(cat "$scratch/complaints")"
same_terminal "ended"
settings_are "$output" "$output_before" || fail "ended: the output's terminal was changed to $(stty -g -F "$output")"

finish
