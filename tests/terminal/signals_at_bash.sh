#!/usr/bin/env bash
# Signals, stops and input as a plain program takes them, at bash, the shell most people have:
# each case's steps are taken with cat and then with the program, and the program must end with
# the status that bash shows for cat, leave the terminal as found, and the server must get the
# lines entered and nothing else. Every step waits for what it expects before the next. bash
# ignores Ctrl+D, which would end it where the program has ended too early.
# Usage: tests/terminal/signals_at_bash.sh BUILD_DIR (the native build).
source "$(dirname "$0")/setup.sh" "$1"

# Waits up to 20 s for the process $1 to have ended: gone, or a zombie that bash has not yet
# reaped.
wait_gone() { wait_for 20 "" gone "$1"; }
gone() {
  [ "$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1)" = Z ] || [ ! -e "/proc/$1" ]
}
# Each case's steps, once "one" has been entered and "half" typed; $pid is the process.
steps_INT() { type_keys @C-c; }
steps_QUIT() { type_keys '@C-\'; }
steps_TERM() { kill -TERM "$pid"; }
steps_HUP() { kill -HUP "$pid"; }
stop_it() {
  type_keys @C-z
  wait_screen "Stopped" || fail "$name: Ctrl+Z did not stop $program"
}
steps_TSTP_fg() {
  stop_it
  type_keys fg @Enter
  type_keys x @Enter @C-d
}
steps_TSTP_kill() {
  stop_it
  type_keys "kill %1" @Enter
  wait_gone "$pid" || fail "$name: $program was not ended while stopped"
  # bash now and then misses the end of a stopped job that a signal ended, and shows it as
  # stopped until its next child ends (seen with cat too).
  type_keys /bin/true @Enter
}
# Continued in the background, the program stops again as it takes the terminal back (cat as it
# reads); brought to the foreground, it edits again: Backspace takes the last letter typed.
steps_TSTP_bg_fg() {
  stop_it
  clear_screen
  type_keys bg @Enter
  wait_screen " &" || fail "$name: bash did not continue $program in the background"
  wait_stopped "$pid" || fail "$name: $program did not stop again in the background"
  clear_screen
  type_keys fg @Enter
  # Keys typed before the program has the terminal again are the terminal's to edit, as they
  # would be for cat: the Backspace waits for the line drawn again.
  [ "$program" = cat ] || wait_screen "Merivault: half" || fail "$name: the line was not drawn again"
  type_keys @BSpace x @Enter @C-d
}
steps_resize_stopped() {
  stop_it
  tmux_ resize-window -t term -x 120
  type_keys fg @Enter
  type_keys x @Enter @C-d
}
steps_held_resize() {
  type_keys @C-s abc
  [ "$program" = cat ] || wait_writing "$pid" || fail "$name: the draw was not held"
  tmux_ resize-window -t term -x 120
  tmux_ resize-window -t term -x 200
  type_keys @C-q @Enter @C-d
}
steps_held_stop() {
  type_keys @C-s a
  [ "$program" = cat ] || wait_writing "$pid" || fail "$name: the draw was not held"
  type_keys @C-z
  type_keys @C-q
  wait_screen "Stopped" || fail "$name: Ctrl+Z did not stop $program"
  type_keys fg @Enter
  type_keys x @Enter @C-d
}
# Ctrl+Z while the end of a line entered is held by Ctrl+S: the editor had given the terminal back
# its settings for the line's way out; after fg the next line is edited in the editor's own
# again, the terminal echoing none of its keys.
steps_held_end_stop() {
  type_keys @C-s @Enter
  [ "$program" = cat ] || wait_writing "$pid" || fail "$name: the line's end was not held"
  type_keys @C-z
  type_keys @C-q
  wait_screen "Stopped" || fail "$name: Ctrl+Z did not stop $program"
  type_keys fg @Enter
  [ "$program" = cat ] || wait_screen "echo: half" || fail "$name: the line held got no answer"
  type_keys xz @Left y @Enter
  if [ "$program" != cat ]; then
    wait_received 13 || fail "$name: the line after fg did not arrive"
    ! screen | grep -F '^[' >/dev/null || fail "$name: the terminal echoed the keys after fg"
  fi
  type_keys @C-d
}
steps_ignored() { type_keys x @Enter @C-d; }
steps_INT_ignored() { type_keys @C-c; steps_ignored; }
steps_QUIT_ignored() { type_keys '@C-\'; steps_ignored; }
steps_TERM_ignored() { kill -TERM "$pid"; steps_ignored; }

# Runs case $name with $program (cat, or the program), the signal $ignore ignored on entry
# unless empty; leaves the status bash showed in $status ("Terminated" when it says so).
signal_run() {
  start_bash
  start_server
  rm -f "$scratch/pid" "$scratch/stty.after"
  local trap=""
  [ -z "$ignore" ] || trap="trap \"\" $ignore; "
  clear_screen
  type_keys "sh -c '${trap}echo \$\$ >\"$scratch/pid\"; exec \"\$0\"' $program" @Enter
  wait_file "$scratch/pid" || fail "$name: $program did not start"
  pid=$(cat "$scratch/pid")
  if [ "$program" = cat ]; then
    type_keys one @Enter
    wait_screen $'one' || true
  else
    wait_screen "Merivault:" || fail "$name: no prompt"
    type_keys one @Enter
    wait_received 4 || fail "$name: the line entered did not arrive"
  fi
  # cat would leave a line not ended to the shell.
  if [ "$program" != cat ]; then
    type_keys half
    wait_screen half || fail "$name: what was typed was not shown"
  fi
  "steps_$steps"
  wait_gone "$pid" || fail "$name: $program did not end"
  type_keys "echo status=\$?" @Enter
  wait_shown status || fail "$name: bash showed no status"
  status=$(shown status)
  [ "$steps" != TSTP_kill ] || { wait_screen Terminated && status="$status, Terminated"; } || true
  tmux_ resize-window -t term -x 200
  type_keys "stty -g >'$scratch/stty.after'" @Enter
  wait_file "$scratch/stty.after" || true
}

# name, the steps, the signal ignored on entry, what the server must receive
signal_cases=(
  "SIGINT|INT||one\n"
  "SIGQUIT|QUIT||one\n"
  "SIGTERM|TERM||one\n"
  "SIGHUP|HUP||one\n"
  "Ctrl+Z then fg|TSTP_fg||one\nhalfx\n"
  "Ctrl+Z then kill %1|TSTP_kill||one\n"
  "Ctrl+Z, bg, then fg|TSTP_bg_fg||one\nhalx\n"
  "a resize while stopped|resize_stopped||one\nhalfx\n"
  "two resizes while output is held by Ctrl+S|held_resize||one\nhalfabc\n"
  "Ctrl+Z while output is held by Ctrl+S|held_stop||one\nhalfax\n"
  "Ctrl+Z while a line's end is held by Ctrl+S|held_end_stop||one\nhalf\nxyz\n"
  "Ctrl+C ignored on entry|INT_ignored|INT|one\nhalfx\n"
  "Ctrl+\\\\ ignored on entry|QUIT_ignored|QUIT|one\nhalfx\n"
  "SIGTERM ignored on entry|TERM_ignored|TERM|one\nhalfx\n"
)
for entry in "${signal_cases[@]}"; do
  IFS='|' read -r name steps ignore expected <<<"$entry"
  program=cat
  signal_run
  expected_status=$status
  cmp -s "$scratch/stty.before" "$scratch/stty.after" || fail "$name: cat left the terminal changed"
  program=$console
  signal_run
  [ "$status" = "$expected_status" ] ||
    fail "$name: bash showed status $status for the program, $expected_status for cat"
  cmp -s "$scratch/stty.before" "$scratch/stty.after" ||
    fail "$name: the terminal was left as $(cat "$scratch/stty.after" 2>/dev/null), not as found"
  got=$(od -An -tx1 "$scratch/received" | tr -d ' \n')
  [ "$got" = "$(printf '%b' "$expected" | od -An -tx1 | tr -d ' \n')" ] ||
    fail "$name: the server received $(od -An -c "$scratch/received"), not $expected"
  echo "$name: cat $expected_status, the program $status"
done

finish
