#!/usr/bin/env bash
# A read that fails is no end of the input at the terminal either, whether the read of a key fails
# (after a line, which still goes out) or the wait for the first one: status 1, why, and what
# comes next on a line of its own; the terminal as found. Such a failure lasts; waiting for it
# to pass would never end. A terminal that takes no more output (from the second key's echo on,
# why included) ends the program likewise, and what was typed unseen is not sent; one that fails
# a key's drawing once and then takes output again is told as the output's failure all the same.
# Usage: tests/terminal/read_failures.sh BUILD_DIR (the native build).
source "$(dirname "$0")/setup.sh" "$1"
start_bash

traced="ASAN_OPTIONS=detect_leaks=0 strace -o /dev/null"
terminal_failures=(
  "a read of a key that fails|LD_PRELOAD='$build/libfailing_read.so' MERIVAULT_READ_FAILS=5|one|x|read the input: Input/output error"
  "a wait for a key that fails|$traced -e trace=select,pselect6 -e inject=select,pselect6:error=ENOMEM:when=1|||read the input: Cannot allocate memory"
  "a terminal that takes no more output|$traced -e trace=write -e inject=write:error=EIO:when=3+||one @Enter|"
  "a terminal that takes nothing after the ^D that the editor draws|$traced -e trace=write -e inject=write:error=EIO:when=3+||@C-d|"
  "a terminal that fails a key's drawing once|$traced -e trace=write -e inject=write:error=EIO:when=4||o|write the output: Input/output error"
)
for entry in "${terminal_failures[@]}"; do
  IFS='|' read -r name launch first keys reason <<<"$entry"
  if [[ $launch == LD_PRELOAD* ]] && sanitized; then
    echo "terminal: $name is not tried under the sanitizers"
    continue
  fi
  if [[ $launch == *strace* ]] && ! command -v strace >/dev/null; then
    continue
  fi
  start_server
  sent=0
  rm -f "$scratch/status"
  clear_screen
  type_keys "$launch '$console' 2>'$scratch/complaints'; s=\$?; echo \$s >'$scratch/status'; echo status=\$s" @Enter
  wait_screen "Merivault:" || fail "$name: no prompt"
  [ -z "$first" ] || line "$name: the line entered before" "$first\n" "$first"
  read -r -a keys <<<"$keys"
  [ ${#keys[@]} -eq 0 ] || type_keys "${keys[@]}"
  wait_file "$scratch/status" || fail "$name: the program did not end"
  [ "$(cat "$scratch/status")" = 1 ] || fail "$name: the program ended with $(cat "$scratch/status")"
  if [ -n "$reason" ]; then
    [ "$(cat "$scratch/complaints")" = "merivault-console: cannot $reason" ] ||
      fail "$name: standard error held $(cat "$scratch/complaints")"
  fi
  # After a failed write nothing more is written, a line end neither.
  if [[ $reason == read* ]]; then
    wait_shown status || fail "$name: what came next did not begin on a line of its own"
  fi
  [ "$(stat -c %s "$scratch/received")" = "$sent" ] || fail "$name: the server received more"
  same_terminal "$name"
done

finish
