#!/usr/bin/env bash
# Every signal the POSIX program handles at a terminal, and every other way out, at sh (dash on
# Debian, whose job control, unlike bash's, does not put the terminal back itself) and at bash,
# at a terminal blocking and non-blocking: the terminal's settings (stty -g) and its
# descriptor's flags as the program leaves them on each way out, read at once by a second
# process that shares the terminal (tests/held_terminal.py), are as it found them; the shell
# shows the status it would show for a plain program; the server gets the lines entered; and a
# signal ignored on entry stays ignored. Usage: terminal_signals_test.sh BUILD_DIR (native).
source "$(dirname "$0")/pty_setup.sh" "$1"
mkdir "$scratch/held"

start_server() {
  [ -z "$server" ] || { kill "$server" 2>/dev/null; wait "$server" 2>/dev/null || true; }
  : >"$scratch/received"
  "$build/merivault-stand-in" --record "$scratch/received" </dev/null >"$scratch/listening" 2>&1 &
  server=$!
  wait_listening || fail "the stand-in server did not start"
}

in_state() {
  local state
  state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1)
  [ "$state" = "$2" ] || { [ "$2" = Z ] && [ -z "$state" ]; }
}
# Waits up to 20 s for the process $1 to be in the state $2 (T stopped, Z or gone ended).
wait_state() { wait_for 20 "" in_state "$1" "$2"; }

# Runs the shell command $1 at the shell and waits for it to have written its file $2. Every
# command typed at the shell ends in a line feed, which a terminal left without its settings
# takes for a line's end too.
at_shell() {
  rm -f "$2"
  pty_type "$1"'\n'
  wait_file "$2"
}

# Each way out, after "one" was entered and "half" typed ($program is the program's PID).
out_INT() { pty_type '\003'; }
out_QUIT() { pty_type '\034'; }
out_TERM() { kill -TERM "$program"; }
out_HUP() { kill -HUP "$program"; }
# Stopped, the terminal is as found; the shell continues it, and it edits on.
stopped() {
  pty_type '\032'
  wait_state "$program" T || fail "$name: Ctrl+Z did not stop the program"
  wait_file "$scratch/held/stopped" || fail "$name: the stop was not seen"
  same "$scratch/held/stopped" "stopped"
}
# A terminal that was non-blocking is made so again before the shell continues the program
# (the shell reading it made it blocking), so that the continue's way of taking it is seen too.
again() { [ "$nonblocking" = 0 ] || printf '%s' "python3 '$here/held_terminal.py' '$scratch' 1 '' true; "; }
out_TSTP() {
  stopped
  pty_type "$(again)fg\n"
  pty_type 'x\r\r'
}
# Continued in the background, the program is stopped again as it takes the terminal back, which
# is the shell's meanwhile; the keys typed with the fg that brings it to the foreground, waiting
# in the terminal before it takes it back, are its own to read, none of them lost.
out_TSTP_bg() {
  stopped
  rm -f "$scratch/held/stopped"
  pty_type 'bg\n'
  wait_file "$scratch/held/stopped" || fail "$name: continued in the background, it did not stop again"
  pty_type "$(again)fg\nx\r\r"
}
# Ended while stopped: the shell's kill, and the continue that bash sends with it itself and sh
# does not (cat stays stopped at sh until then too).
out_TSTP_kill() {
  stopped
  pty_type "$(again)kill %1; kill -CONT %1 2>/dev/null\n"
  wait_state "$program" Z || fail "$name: the program was not ended"
}
# Stopped and continued twice: a stop leaves every signal handled as before it, its own too.
out_TSTP_twice() {
  stopped
  # Drawn again whole as it goes on, after which what is typed is the program's to draw.
  local prompts
  prompts=$(grep -a -o -F "Merivault:" "$scratch/terminal" | wc -l)
  pty_type "$(again)fg\n"
  pty_wait_written "Merivault:" $((prompts + 1)) || fail "$name: the line was not drawn after fg"
  pty_type '\303\251'
  pty_wait_written $'\303\251' || fail "$name: the program did not edit on after fg"
  rm -f "$scratch/held/stopped"
  stopped
  pty_type "$(again)fg\n"
  pty_type 'y\r\r'
}
out_WINCH() {
  stty -F "$(cat "$scratch/pty")" cols 100
  pty_type 'x\r\r'
}
# A continue that nobody stopped the program for draws the line again once; the keys typed after
# it are drawn as before it, not the whole line again each.
out_CONT() {
  local prompts xs
  prompts=$(grep -a -o -F "Merivault:" "$scratch/terminal" | wc -l)
  kill -CONT "$program"
  pty_wait_written "Merivault:" $((prompts + 1)) || fail "$name: the line was not drawn again"
  xs=$({ grep -a -o x "$scratch/terminal" || true; } | wc -l)
  pty_type x
  pty_wait_written x $((xs + 1)) || fail "$name: the key after the continue was not shown"
  [ "$(grep -a -o -F "Merivault:" "$scratch/terminal" | wc -l)" = $((prompts + 1)) ] ||
    fail "$name: the line was drawn again for the key after the continue"
  pty_type '\r\r'
}
out_empty() { pty_type '\r\r'; }
out_EOF() { pty_type '\025\004'; }
# Ignored on entry: nothing happens, and the line goes on.
out_ignored() {
  case $ignored in
    INT) pty_type '\003' ;;
    QUIT) pty_type '\034' ;;
    TSTP) pty_type '\032' ;;
    *) kill "-$ignored" "$program" ;;
  esac
  pty_type 'x\r\r'
}

# name, the way out, the signal ignored on entry, the program's status, what the server must
# get; and whether the program ends in the foreground, where the shell shows its status and the
# terminal is still the program's to put back as it ends (in the background it was put back as it
# stopped, and is the shell's).
cases=(
  "Ctrl+C|INT||130|one\n|foreground"
  "Ctrl+\\\\|QUIT||131|one\n|foreground"
  "SIGTERM|TERM||143|one\n|foreground"
  "SIGHUP|HUP||129|one\n|foreground"
  "Ctrl+Z then fg|TSTP||0|one\nhalfx\n|foreground"
  "Ctrl+Z, bg, then fg with keys typed|TSTP_bg||0|one\nhalfx\n|foreground"
  "Ctrl+Z then kill %1|TSTP_kill||143|one\n|background"
  "Ctrl+Z and fg twice|TSTP_twice||0|one\nhalf\303\251y\n|foreground"
  "a resize|WINCH||0|one\nhalfx\n|foreground"
  "SIGCONT unstopped|CONT||0|one\nhalfx\n|foreground"
  "an empty line|empty||0|one\nhalf\n|foreground"
  "Ctrl+D|EOF||0|one\n|foreground"
  "Ctrl+C ignored on entry|ignored|INT|0|one\nhalfx\n|foreground"
  "Ctrl+\\\\ ignored on entry|ignored|QUIT|0|one\nhalfx\n|foreground"
  "SIGTERM ignored on entry|ignored|TERM|0|one\nhalfx\n|foreground"
  "SIGHUP ignored on entry|ignored|HUP|0|one\nhalfx\n|foreground"
  "Ctrl+Z ignored on entry|ignored|TSTP|0|one\nhalfx\n|foreground"
)

# That the terminal as noted in $1 is as it was before; $2 names when.
same() {
  cmp -s "$scratch/held/before" "$1" ||
    fail "$name: $2, the terminal was $(tr '\n' ' ' <"$1" 2>/dev/null), not $(tr '\n' ' ' <"$scratch/held/before")"
}

# A new shell at a terminal of its own, its settings noted in stty.found; one that a case left
# unable to take a line is given up for a new one.
start_shell() {
  [ -z "${pty_driver:-}" ] || { kill "$pty_driver" 2>/dev/null || true; wait "$pty_driver" 2>/dev/null || true; }
  # shellcheck disable=SC2086 # the shell's command is words
  pty_start $shell_command
  at_shell "stty -g >'$scratch/stty.found'" "$scratch/stty.found" || fail "$shell_name did not start"
}
shells=(
  "sh|env -i PATH=/usr/bin:/bin TERM=xterm LANG=C.UTF-8 HOME=$scratch/home PS1=\$\\  sh -i"
  "bash|env -i PATH=/usr/bin:/bin TERM=xterm LANG=C.UTF-8 HOME=$scratch/home HISTFILE=/dev/null PS1=\$\\  bash --norc --noprofile -i"
)
for shell_entry in "${shells[@]}"; do
  IFS='|' read -r shell_name shell_command <<<"$shell_entry"
  start_shell
  for nonblocking in 0 1; do
    for entry in "${cases[@]}"; do
      IFS='|' read -r way out ignored expected_status expected ending <<<"$entry"
      name="at $shell_name, a terminal $([ "$nonblocking" = 1 ] && echo non-blocking || echo blocking), $way"
      start_server
      # The terminal as found, whatever the case before left it.
      at_shell "stty '$(cat "$scratch/stty.found")'; echo >'$scratch/set'" "$scratch/set" || start_shell
      rm -f "$scratch/held/"*
      : >"$scratch/terminal"
      pty_type "python3 '$here/held_terminal.py' '$scratch/held' $nonblocking '$ignored' '$console'\\n"
      pty_wait_written "Merivault:" || { fail "$name: no prompt"; continue; }
      read -r holder program <"$scratch/held/pids"
      pty_type 'one\r'
      wait_received 4 || fail "$name: the line entered did not arrive"
      # The editor draws what changed, not the keys as typed: "half" is seen to be drawn by its
      # last letter, written once more than before it was typed.
      fs=$({ grep -a -o f "$scratch/terminal" || true; } | wc -l)
      pty_type half
      pty_wait_written f $((fs + 1)) || fail "$name: what was typed was not shown"
      "out_$out"
      wait_file "$scratch/held/after" || fail "$name: the program did not end"
      [ "$(cat "$scratch/held/ended")" = "$expected_status" ] ||
        fail "$name: the program ended with $(cat "$scratch/held/ended"), not $expected_status"
      if [ "$ending" = foreground ]; then
        same "$scratch/held/after" "as it ended"
        at_shell "echo \$? >'$scratch/status'" "$scratch/status" || fail "$name: the shell did not go on"
        [ "$(cat "$scratch/status")" = "$expected_status" ] ||
          fail "$name: the shell showed status $(cat "$scratch/status"), not $expected_status"
      fi
      got=$(od -An -tx1 "$scratch/received" | tr -d ' \n')
      [ "$got" = "$(printf '%b' "$expected" | od -An -tx1 | tr -d ' \n')" ] ||
        fail "$name: the server received $(od -An -c "$scratch/received" | tr -s ' '), not $expected"
      # What the shell then finds: sh puts nothing back itself.
      at_shell "stty -g >'$scratch/stty.now'" "$scratch/stty.now" || fail "$name: the shell did not go on"
      cmp -s "$scratch/stty.found" "$scratch/stty.now" ||
        fail "$name: $shell_name found the terminal as $(cat "$scratch/stty.now"), not $(cat "$scratch/stty.found")"
      # The shell makes a terminal blocking as it reads; the next case makes it non-blocking again.
    done
  done
  pty_type 'exit\n'
  pty_end >/dev/null
done

if [ "$failures" -ne 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "terminal signals: every case passed at sh and at bash"
