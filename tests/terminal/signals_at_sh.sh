#!/usr/bin/env bash
# A signal ends or stops this program alone: the terminal is put back, the program ends of that
# signal, the script that ran it goes on, and nothing else in the process group is signalled.
# Usage: tests/terminal/signals_at_sh.sh BUILD_DIR (the native build).
source "$(dirname "$0")/setup.sh" "$1"
start_shell

start_server
# (LeakSanitizer, in a sanitizer build, cannot run under strace.)
# The program's PID, as the shell that runs it writes it, is the one the test signals.
printf '%s\n' "LANG=C.UTF-8 ASAN_OPTIONS=detect_leaks=0 sh -c 'echo \$\$ >\"$scratch/pid\"; exec \"\$0\"' '$console'" \
  'echo "after=$?"' >"$scratch/parent.sh"
no_group_signal() {
  ! grep -E '(^|[0-9] )(kill\((0|-[0-9]+),|tgkill\([0-9]+, [0-9]+, SIGWINCH)' "$scratch/kills" >/dev/null ||
    fail "$1: a signal went to others than the program: $(grep kill "$scratch/kills" | head -3)"
}
traced_parent() {
  sent=$(stat -c %s "$scratch/received")
  rm -f "$scratch/kills" "$scratch/pid"
  run "strace -f -o '$scratch/kills' -e trace=kill,tgkill,tkill -e signal=none sh '$scratch/parent.sh'"
}
for ending in TERM:15 HUP:1; do
  traced_parent
  line "a command before SIG${ending%:*}" 'one\n' one
  type_keys "half a line"
  wait_screen "Merivault: half a line" || fail "SIG${ending%:*}: what was typed was not shown"
  kill "-${ending%:*}" "$(cat "$scratch/pid")" || fail "SIG${ending%:*}: no program to signal"
  wait_screen "after=$((128 + ${ending#*:}))" || fail "SIG${ending%:*}: the script that ran the program did not go on"
  wait_prompt || fail "SIG${ending%:*}: the shell did not prompt again"
  no_group_signal "SIG${ending%:*}"
  same_terminal "SIG${ending%:*}"
done
# Ctrl+C comes from the terminal to the whole foreground group; sh then ends as its child did,
# by its own choice, so "after" is not printed; the program passes the signal on to no one.
traced_parent
type_keys "half a line"
wait_screen "Merivault: half a line" || fail "Ctrl+C, traced: what was typed was not shown"
type_keys @C-c
wait_prompt || fail "Ctrl+C, traced: the shell did not prompt again"
no_group_signal "Ctrl+C"
same_terminal "Ctrl+C, traced"
traced_parent
type_keys abc
wait_screen "Merivault: abc" || fail "a resize: what was typed was not shown"
tmux_ resize-window -t term -x 120
tmux_ resize-window -t term -x 200
line "a line typed across two resizes" 'abcd\n' d
type_keys @Enter
wait_screen "after=0" || fail "after two resizes, an empty line did not end the program with 0"
no_group_signal "a resize"
same_terminal "a resize"

finish
