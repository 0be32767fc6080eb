#!/usr/bin/env bash
# Two resizes (200 columns, then 120, then 70) while a line wider than the window is edited,
# below earlier output: the terminal rewraps the line, and each time it is drawn again whole,
# once and last, from its first row, the rows above it as they were; a key typed after each
# resize goes in at the cursor, and the server gets the line as it then stands. What the terminal
# holds is read with its history, as a taller rewrapped line pushes the rows above it up there.
# One table of lines: plain, one that fills its last row exactly at 70 columns, controls (Ctrl+V
# then the key: shown as ^ and a letter), tabs, spaces, wide characters, and the cursor within.
# Usage: tests/terminal/resized_lines.sh BUILD_DIR (the native build).
source "$(dirname "$0")/setup.sh" "$1"
start_bash

whole() { tmux_ capture-pane -t term -p -J -S -; }
# Resizes the window to $1 columns and waits for its terminal to have that size, which is when
# the program is signalled: a key typed after it is read after the line is drawn again.
resize_to() {
  local tty
  tty=$(tmux_ display -p -t term '#{pane_tty}')
  tmux_ resize-window -t term -x "$1"
  wait_for 20 "" sized "$tty" "$1"
}
# Whether the terminal $1 is $2 columns wide.
sized() { [ "$(stty -F "$1" size 2>/dev/null | cut -d' ' -f2)" = "$2" ]; }
rows_above() { whole | sed '/Merivault:/,$d'; }
# The rows from the line's first on, without the spaces the layout puts in.
drawn() { whole | sed -n '/Merivault:/,$p' | tr -d ' \n'; }
drawn_as() { [ "$(drawn)" = "$1" ]; }
wait_drawn() { wait_for 20 "" drawn_as "Merivault:$(printf '%s' "$1" | tr -d ' \t')"; }
# The case's name; the line as shown before the cursor and after it; the bytes the server must
# get for those (printf %b); then the keys, which leave the cursor where it is to be.
resized_line() {
  local name=$1 before=$2 after=$3 sent_before=$4 sent_after=$5
  shift 5
  start_server
  sent=0
  clear_screen
  type_keys "for i in 1 2 3 4 5 6; do echo above; done; '$console'; echo status=\$?" @Enter
  wait_screen "Merivault:" || fail "$name: no prompt"
  type_keys "$@"
  wait_drawn "$before$after" || fail "$name: the line was not shown as typed: $(drawn)"
  local above
  above=$(rows_above)
  [ "$(printf '%s\n' "$above" | grep -c -x above)" -eq 6 ] || fail "$name: the rows above were not shown"
  for width in 120 70; do
    resize_to "$width" || fail "$name: the terminal was not resized to $width columns"
    type_keys "$width"
    before="$before$width"
    sent_before="$sent_before$width"
    wait_drawn "$before$after" ||
      fail "$name: at $width columns the line is not drawn whole, once and last: $(drawn)"
    [ "$(rows_above)" = "$above" ] ||
      fail "$name: at $width columns the rows above the line were drawn over: $(rows_above | tail -3)"
  done
  line "$name: the line edited across two resizes" "$sent_before$sent_after\n"
  type_keys @Enter
  wait_shown status || fail "$name: the program did not end"
  tmux_ resize-window -t term -x 200
}
wide=$(printf '0123456789%.0s' $(seq 1 30))
resized_line "a long line" "$wide" "" "$wide" "" "$wide"
exact=$(printf 'x%.0s' $(seq 1 126))
resized_line "a line that fills its last row at 70 columns" "$exact" "" "$exact" "" "$exact"
keys=() shown="" sent_text=""
for i in $(seq 1 100); do
  keys+=(xy @C-v @C-a)
  shown="${shown}xy^A" sent_text="${sent_text}xy\\x01"
done
resized_line "a line of controls" "$shown" "" "$sent_text" "" "${keys[@]}"
tabbed=$(printf 'ab\tcdefghijk%.0s' $(seq 1 20))
resized_line "a line of tabs" "$tabbed" "" "${tabbed//$'\t'/\\t}" "" "$tabbed"
spaced=$(printf 'abc %.0s' $(seq 1 80))
resized_line "a line of spaces" "$spaced" "" "$spaced" "" "$spaced"
cjk=$(printf 'ab日本語%.0s' $(seq 1 40))
resized_line "a line of wide characters" "$cjk" "" "$cjk" "" "$cjk"
keys=("$wide")
for i in $(seq 1 100); do keys+=(@Left); done
resized_line "a long line, the cursor within it" "${wide:0:200}" "${wide:200}" "${wide:0:200}" "${wide:200}" "${keys[@]}"

finish
