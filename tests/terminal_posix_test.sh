#!/usr/bin/env bash
# The POSIX program at a terminal, typed at as a person types (tmux): the keys people press by
# habit edit the line, and the stand-in server receives, byte for byte, the line as it stands
# when Enter is pressed; the terminal is left as it was found; nothing is written to HOME; the
# same keys through a pipe still reach the server raw; each answer reaches the terminal in one
# write (strace). Usage: terminal_posix_test.sh BUILD_DIR (the native build).
set -euo pipefail
build=$(cd "$1" && pwd)
console=$build/merivault-console
scratch=$(mktemp -d)
mkdir "$scratch/home"
socket="merivault-terminal-$$-0"
server=""
failures=0

stop_server() {
  [ -z "$server" ] || { kill "$server" 2>/dev/null; wait "$server" 2>/dev/null || true; }
  server=""
}
stop() {
  tmux -L "$socket" kill-server 2>/dev/null || true
  stop_server
  rm -rf "$scratch"
}
trap stop EXIT

tmux_() { tmux -L "$socket" "$@"; }
screen() { tmux_ capture-pane -t term -p -J; }

fail() {
  echo "FAILED: $*"
  echo "--- screen"
  screen | grep -v '^$' | tail -20 || true
  failures=$((failures + 1))
}

source "$(dirname "$0")/typing.sh"

# A tmux server of its own running the command $1 in a 200x50 window. Each is new, on a socket
# of its own, as one still on its way out would take a new session down with it.
sessions=0
new_session() {
  tmux_ kill-server 2>/dev/null || true
  sessions=$((sessions + 1))
  socket="merivault-terminal-$$-$sessions"
  tmux_ new-session -d -s term -x 200 -y 50 "$1"
}

# Starts the stand-in, recording what it reads, with the arguments $@ (an answer of its own).
start_server() {
  stop_server
  : >"$scratch/received"
  "$build/merivault-stand-in" --record "$scratch/received" "$@" </dev/null >"$scratch/listening" 2>&1 &
  server=$!
  wait_listening || fail "the stand-in server did not start"
}

# A shell of its own at a 200x50 terminal, with HOME at an empty folder and the prompt "$ ". It
# is sh (dash on Debian), whose job control, unlike bash's, does not put the terminal's settings
# back when a job dies of a signal or stops: the program must do it, and a test can see it.
start_shell() {
  new_session "env -i PATH=/usr/bin:/bin TERM=screen HOME='$scratch/home' PS1='$ ' sh -i"
  wait_screen '$' || fail "no shell"
  type_keys "stty -g >'$scratch/stty.before'" @Enter
  for ((i = 0; i < 100; i++)); do
    [ -s "$scratch/stty.before" ] && return 0
    sleep 0.05
  done
}

# Waits up to 20 s for the shell's prompt to be the last line on the screen.
wait_prompt() {
  for ((i = 0; i < 200; i++)); do
    [ "$(screen | grep -v '^$' | tail -1 | sed 's/ *$//')" = '$' ] && return 0
    sleep 0.1
  done
  return 1
}

# Sends the keys $@: words beginning with @ are keys by tmux's names (@Up, @C-a), the rest text.
type_keys() {
  for key in "$@"; do
    if [ "${key:0:1}" = "@" ]; then
      tmux_ send-keys -t term "${key:1}"
    else
      tmux_ send-keys -t term -l -- "$key"
    fi
  done
}

# Runs the shell command $1 at the shell's prompt and waits for the program's first prompt.
run() {
  clear_screen
  type_keys "$1" @Enter
  wait_screen "Merivault:" || fail "$1: no prompt"
}

# Clears the screen on tmux's side, sending nothing to the shell.
clear_screen() {
  tmux_ send-keys -t term -R
  tmux_ clear-history -t term
  sleep 0.2
}

# One typed line: its name, the bytes the server must get for it (printf %b), then its keys;
# Enter is pressed after them.
sent=0
line() {
  local name=$1 expected before=$sent
  expected=$(printf '%b' "$2" | od -An -tx1 | tr -d ' \n')
  sent=$((sent + $(printf '%b' "$2" | wc -c)))
  shift 2
  type_keys "$@" @Enter
  if ! wait_received "$sent"; then
    fail "$name: nothing arrived"
    sent=$(stat -c %s "$scratch/received")
    return
  fi
  local got
  got=$(tail -c +$((before + 1)) "$scratch/received" | od -An -tx1 | tr -d ' \n')
  [ "$got" = "$expected" ] || fail "$name: the server received $got, not $expected"
  sent=$(stat -c %s "$scratch/received")
}

# The terminal's settings now, against those before the program ran; $1 names the way it ended.
same_terminal() {
  rm -f "$scratch/stty.after"
  type_keys "stty -g >'$scratch/stty.after'" @Enter
  for ((i = 0; i < 100; i++)); do
    [ -s "$scratch/stty.after" ] && break
    sleep 0.05
  done
  cmp -s "$scratch/stty.before" "$scratch/stty.after" ||
    fail "$1: the terminal was left as $(cat "$scratch/stty.after" 2>/dev/null), not as found"
}

long=$(printf 'L%.0s' $(seq 1 1100))

start_server
start_shell

# Editing, in a UTF-8 locale. The history is this run's: Up and Down walk the lines typed so far.
run "LANG=C.UTF-8 '$console'; echo EXIT=\$?"
line "a typed line" 'hello\n' hello
line "Tab arrives as a tab" 'a\tb\n' a @Tab b
line "Up, Up recalls the line before last" 'hello\n' @Up @Up
line "Left mends the middle of a line" 'hello\n' helo @Left l
line "Backspace" 'abc\n' abx @BSpace c
line "Ctrl+A, then text" 'hello world\n' world @C-a "hello "
line "Ctrl+E after Ctrl+A" 'abcd\n' abc @C-a @C-e d
line "Ctrl+K" 'ab\n' abcdef @C-a @Right @Right @C-k
line "Ctrl+U" 'def\n' "abc def" @Left @Left @Left @C-u
line "Ctrl+W" 'abc xyz\n' "abc def" @C-w xyz
line "Home, End, Delete" 'abc\n' bcX @Home a @End @Left @DC
line "Up, Up, Down" 'abc\n' @Up @Up @Down
line "Ctrl+P, Ctrl+P, Ctrl+N" 'abc\n' @C-p @C-p @C-n
line "a line equal to the one before is not kept twice" 'abc xyz\n' @Up @Up
line "non-ASCII" '\xc3\xa9 \xc3\xb6 \xe6\x97\xa5\xe6\x9c\xac\n' "é ö 日本"
line "Left over a multibyte character inserts before it" '\xe6\x97\xa5x\xe6\x9c\xac\n' "日本" @Left x
line "a 1,100-character line arrives whole" "$long\n" "$long"
wait_screen "echo: $(printf 'L%.0s' $(seq 1 77))" ||
  fail "a 1,100-character line: no answer to its second piece of 77 characters"
# The pieces as the server got them: 1,023 characters, then 77 and the line feed.
screen | grep -x -F "Merivault: echo: $(printf 'L%.0s' $(seq 1 77))" >/dev/null ||
  fail "a 1,100-character line: its second piece was not 77 characters"
[ "$(screen | grep -c '^Merivault: echo: L')" -eq 1 ] ||
  fail "a 1,100-character line: its second piece was not shown after a prompt of its own"
type_keys @C-d
wait_screen "EXIT=0" || fail "Ctrl+D on an empty line did not end the program with 0"
screen | grep -q '^EXIT=0$' || fail "Ctrl+D: the next output did not begin on a line of its own"
same_terminal "Ctrl+D"

# The other ways out: an empty line, Ctrl+C, and a stop with Ctrl+Z and fg on the way.
run "LANG=C.UTF-8 '$console'"
type_keys @Enter
wait_prompt || fail "an empty line did not end the program"
same_terminal "an empty line"

run "LANG=C.UTF-8 '$console'"
type_keys "half a line"
wait_screen "Merivault: half a line" || fail "Ctrl+C: what was typed was not shown"
type_keys @C-c
wait_prompt || fail "Ctrl+C: the shell did not prompt again"
same_terminal "Ctrl+C"

# The terminal drops the keys not yet read when Ctrl+Z comes: it waits for the line to be drawn.
run "LANG=C.UTF-8 '$console'"
type_keys abc
wait_screen "Merivault: abc" || fail "Ctrl+Z: what was typed was not shown"
type_keys @C-z
wait_screen "Stopped" || fail "Ctrl+Z did not stop the program"
same_terminal "Ctrl+Z (stopped)"
clear_screen
type_keys "fg; echo FG=\$?" @Enter
wait_screen "Merivault: abc" || fail "fg: the line was not drawn again"
line "the line typed before Ctrl+Z goes on after fg" 'abcd\n' d
type_keys @Enter
wait_screen "FG=0" || fail "after fg, an empty line did not end the program with 0"
same_terminal "Ctrl+Z and fg"

# Keys typed as soon as the first prompt shows are the editor's, not echoed by the terminal
# too: strace holds the program for 1.5 s after the prompt is written.
if command -v strace >/dev/null; then
  run "LANG=C.UTF-8 ASAN_OPTIONS=detect_leaks=0 strace -o /dev/null -e trace=write -e inject=write:delay_exit=1500000:when=1 '$console'"
  line "keys typed as the first prompt shows" 'abc\n' abc
  wait_screen "echo: abc" || fail "keys typed as the first prompt shows: no answer"
  [ "$(screen | grep -v '^$' | tail -3 | tr '\n' '|')" = "Merivault: abc|echo: abc|Merivault: |" ] ||
    fail "keys typed as the first prompt shows were not shown once, after the prompt"
  type_keys @Enter
  wait_prompt || fail "keys typed as the first prompt shows: an empty line did not end the program"
  same_terminal "keys typed as the first prompt shows"
fi

# Without a locale in the environment, as in many containers: still edited, every byte kept.
run "env -u LANG -u LC_ALL -u LC_CTYPE '$console'; echo NONE=\$?"
line "non-ASCII with no locale named" '\xc3\xa9\xe6\x97\xa5\n' "é日"
line "editing with no locale named" 'hello\n' helo @Left l
type_keys @Enter
wait_screen "NONE=0" || fail "with no locale named, an empty line did not end the program"
same_terminal "no locale named"

# Where the system has no UTF-8 locale at all (strace makes C.UTF-8's file missing), the line is
# read plainly, so the keys' bytes go out as typed, non-ASCII among them.
if command -v strace >/dev/null; then
  mkdir "$scratch/no-locales"
  run "env -u LANG -u LC_ALL -u LC_CTYPE LOCPATH='$scratch/no-locales' ASAN_OPTIONS=detect_leaks=0 strace -o /dev/null -P /usr/lib/locale/C.utf8/LC_CTYPE -e trace=openat -e inject=openat:error=ENOENT '$console'; echo NOUTF8=\$?"
  line "no UTF-8 locale on the system: keys go out raw" 'a\xc3\xa9\x1b[Db\n' "aé" @Left b
  type_keys @Enter
  wait_screen "NOUTF8=0" || fail "with no UTF-8 locale on the system, an empty line did not end the program"
  same_terminal "no UTF-8 locale on the system"
fi

# A locale of another character set is read plainly too, whatever its name: the usual one, and
# names that sort just before and after POSIX, which alone with C is taken for no locale named.
mkdir "$scratch/locales"
for name in en_US.ISO-8859-1 O Q; do
  localedef -i en_US -f ISO-8859-1 "$scratch/locales/$name" >/dev/null 2>&1 ||
    { fail "locale $name could not be made"; continue; }
  run "env -u LC_ALL -u LC_CTYPE LOCPATH='$scratch/locales' LANG=$name '$console'; echo LATIN=\$?"
  line "an ISO-8859-1 locale named $name: keys go out raw" 'a\x1b[Db\n' a @Left b
  type_keys @Enter
  wait_screen "LATIN=0" || fail "in a locale named $name, an empty line did not end the program"
  same_terminal "an ISO-8859-1 locale named $name"
done

# A terminal on one side only, and a pipe: read as always, so the keys' bytes go out raw.
clear_screen
type_keys "LANG=C.UTF-8 '$console' >'$scratch/output'; echo FILE=\$?" @Enter
line "output to a file: keys go out raw" 'x\x1b[A\n' x @Up
type_keys @Enter
wait_screen "FILE=0" || fail "with output to a file, an empty line did not end the program"
# Output to a file gets every prompt, and the answer as the server sent it.
printf 'Merivault: echo: x\033[A\nMerivault: ' | cmp -s - "$scratch/output" ||
  fail "with output to a file, the file holds $(od -An -c "$scratch/output" | head -c 200)"
printf '\033[A\033[A\nhelo\033[Dl\nworld\001hello \n\n' | "$console" >"$scratch/piped"
line_bytes=$(tail -c 29 "$scratch/received" | od -An -tx1 | tr -d ' \n')
[ "$line_bytes" = "$(printf '\033[A\033[A\nhelo\033[Dl\nworld\001hello \n' | od -An -tx1 | tr -d ' \n')" ] ||
  fail "through a pipe the keys' bytes did not go out raw: $line_bytes"
sent=$(stat -c %s "$scratch/received")

# An answer is shown, not obeyed: a query in it is written visibly, so the terminal never types a
# reply of its own into the next command; colours and attributes stay.
start_server --answer "$(printf 'ok\033[6n \033[1mbold\033[0m \033]0;title\007 \302\233c\rX')"
sent=0
run "LANG=C.UTF-8 '$console'"
line "a command whose answer asks the terminal where its cursor is" 'first\n' first
wait_screen 'ok^[[6n bold ^[]0;title^G M-^[c^MX' || fail "the answer was not shown in visible form"
screen | grep -F '^[[1m' >/dev/null && fail "a colour or attribute was not kept"
sleep 0.3
line "the next command holds only what was typed" 'second\n' second
type_keys @Enter
wait_prompt || fail "an empty line did not end the program"

# A signal ends or stops this program alone: the terminal is put back, the program ends of that
# signal, the script that ran it goes on, and nothing else in the process group is signalled.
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

# Resized while stopped: the editor draws at the new width once continued. Seventy characters
# and Home make the line wrap at 40 columns and take the cursor back over the wrap.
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

# A terminal type with no entry here is edited with dumb settings, and nothing is said of it.
run "TERM=xterm-kitty LANG=C.UTF-8 '$console' 2>'$scratch/complaints'; echo KITTY=\$?"
line "a line typed with an unknown terminal type" 'hello\n' hello
type_keys @Enter
wait_screen "KITTY=0" || fail "with an unknown terminal type, an empty line did not end the program"
[ ! -s "$scratch/complaints" ] || fail "an unknown terminal type: $(cat "$scratch/complaints")"

# Input from a pipe, output at the terminal: what comes after the program begins on a line of its
# own, whether the input ends or an empty line ends it.
for input in 'one\n' 'one\n\n' 'one'; do
  clear_screen
  type_keys "printf '$input' | '$console'; echo ENDED=\$?" @Enter
  wait_screen "ENDED=0" || fail "input $input from a pipe: the program did not end with 0"
  screen | grep '^ENDED=0$' >/dev/null || fail "input $input from a pipe: the shell's output was glued to a prompt"
done

# Each answer in one write, a long one of several lines too: a terminal's standard output is
# otherwise flushed at each line end.
if command -v strace >/dev/null; then
  answer=$(printf 'line %s of the answer\n' $(seq 1 30))
  start_server --answer "$answer"
  sent=0
  run "LANG=C.UTF-8 strace -o '$scratch/writes' -e trace=write -s 4096 '$console'"
  line "a command whose answer has 30 lines" 'status\n' status
  wait_screen "line 30 of the answer" || fail "the answer of 30 lines was not shown"
  type_keys @Enter
  wait_prompt || true
  sleep 0.3
  count=$(grep -c '^write(1, "line 1 of' "$scratch/writes" || true)
  whole=$(grep -c '^write(1, "line 1 of.*line 30 of the answer\\n"' "$scratch/writes" || true)
  [ "$count" -eq 1 ] && [ "$whole" -eq 1 ] ||
    fail "the answer of 30 lines did not reach the terminal in one write: $(grep -c '^write(1' "$scratch/writes") writes"
fi

# Signals, stops and input as a plain program takes them, at bash, the shell most people have:
# each case's steps are taken with cat and then with the program, and the program must end with
# the status that bash shows for cat, leave the terminal as found, and the server must get the
# lines entered and nothing else. Every step waits for what it expects before the next. bash
# ignores Ctrl+D, which would end it where the program has ended too early.
start_bash() {
  new_session "env -i PATH=/usr/bin:/bin TERM=screen HOME='$scratch/home' HISTFILE=/dev/null LANG=C.UTF-8 PS1='$ ' bash --norc --noprofile -o ignoreeof -i"
  wait_screen '$' || fail "no bash"
  rm -f "$scratch/stty.before"
  type_keys "stty -g >'$scratch/stty.before'" @Enter
  wait_file "$scratch/stty.before"
}
wait_file() {
  for ((i = 0; i < 200; i++)); do
    [ -s "$1" ] && return 0
    sleep 0.1
  done
  return 1
}
# Waits up to 20 s for the process $1 to have ended: gone, or a zombie that bash has not yet
# reaped.
wait_gone() {
  for ((i = 0; i < 200; i++)); do
    [ "$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1)" = Z ] && return 0
    [ -e "/proc/$1" ] || return 0
    sleep 0.1
  done
  return 1
}
# Waits up to 20 s for the process $1 to be stopped.
wait_stopped() {
  for ((i = 0; i < 200; i++)); do
    [ "$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1)" = T ] && return 0
    sleep 0.1
  done
  return 1
}
# Waits up to 20 s for the process $1 to be blocked in a write (the terminal holds its output).
wait_writing() {
  for ((i = 0; i < 200; i++)); do
    grep -q -x 'n_tty_write\|wait_woken' "/proc/$1/wchan" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}
# The screen's last line of the form $1=N, as N.
shown() { screen | { grep -o "^$1=[0-9]*" || true; } | tail -1 | cut -d= -f2; }
# Waits up to 20 s for a line of the form $1=N.
wait_shown() {
  for ((i = 0; i < 200; i++)); do
    [ -n "$(shown "$1")" ] && return 0
    sleep 0.1
  done
  return 1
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
  type_keys fg @Enter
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

# Input and output that the system interrupts or leaves non-blocking, at bash.
start_bash
start_server
sent=0
# A write that fails once with EINTR, wherever it falls: the prompt, the line's drawing, an
# answer, the next prompt; each is written again, and the program ends as usual.
if grep -q fsanitize "$build/CMakeCache.txt" 2>/dev/null; then
  echo "terminal: the interrupted write is not tried under the sanitizers"
else
  for at in 1 2 3 4 5 6 7 8; do
    clear_screen
    type_keys "LD_PRELOAD='$build/libshort_write.so' MERIVAULT_WRITE_EINTR=$at '$console'; echo status=\$?" @Enter
    wait_screen "Merivault:" || fail "write $at interrupted: no prompt"
    line "write $at interrupted: a first line" 'one\n' one
    wait_screen "echo: one" || fail "write $at interrupted: the first answer was not shown"
    line "write $at interrupted: a second line" 'two\n' two
    wait_screen "echo: two" || fail "write $at interrupted: the second answer was not shown"
    type_keys @Enter
    wait_shown status || fail "write $at interrupted: the program did not end"
    [ "$(shown status)" = 0 ] || fail "write $at interrupted: the program ended with $(shown status)"
    screen | grep -x "Merivault: two" >/dev/null || fail "write $at interrupted: the line was not drawn"
  done
fi

# A terminal left non-blocking by an earlier program is waited on, as a blocking one.
nonblocking="perl -MFcntl -e 'fcntl(STDIN, F_SETFL, fcntl(STDIN, F_GETFL, 0) | O_NONBLOCK) or die; exec @ARGV'"
clear_screen
type_keys "$nonblocking '$console'; echo status=\$?" @Enter
wait_screen "Merivault:" || fail "a non-blocking terminal: no prompt"
line "a line typed at a non-blocking terminal" 'one\n' one
type_keys @Enter
wait_shown status || fail "a non-blocking terminal: the program did not end"
[ "$(shown status)" = 0 ] || fail "a non-blocking terminal: the program ended with $(shown status)"

# Output held by Ctrl+S at a terminal left non-blocking: the editor's drawing waits for it, as at
# a blocking one, and what was typed meanwhile still goes out.
cat >"$scratch/nonblocking.sh" <<'SCRIPT'
echo $$ >"$1"
shift
exec perl -MFcntl -e 'fcntl(STDIN, F_SETFL, fcntl(STDIN, F_GETFL, 0) | O_NONBLOCK) or die; exec @ARGV' "$@"
SCRIPT
rm -f "$scratch/pid"
clear_screen
# The flags are read before bash reads again, which would make its terminal blocking itself.
type_keys "sh '$scratch/nonblocking.sh' '$scratch/pid' '$console'; echo status=\$?; perl -MFcntl -e 'print \"flags=\", (fcntl(STDIN, F_GETFL, 0) & O_NONBLOCK) ? 1 : 0, \"\\n\"'" @Enter
wait_screen "Merivault:" || fail "held at a non-blocking terminal: no prompt"
pid=$(cat "$scratch/pid")
type_keys @C-s a
wait_writing "$pid" || fail "held at a non-blocking terminal: the draw did not wait"
type_keys @C-q
line "held at a non-blocking terminal" 'abc\n' bc
type_keys @Enter
wait_shown status || fail "held at a non-blocking terminal: the program did not end"
[ "$(shown status)" = 0 ] ||
  fail "held at a non-blocking terminal: the program ended with $(shown status)"
wait_shown flags || fail "held at a non-blocking terminal: its flags could not be read"
[ "$(shown flags)" = 1 ] || fail "held at a non-blocking terminal: the terminal was left blocking"
type_keys "perl -MFcntl -e 'fcntl(STDIN, F_SETFL, fcntl(STDIN, F_GETFL, 0) & ~O_NONBLOCK) or die'" @Enter

# An output pipe left non-blocking and full while its reader is away is waited on: every answer
# arrives, and the program ends as usual.
printf 'x%.0s' $(seq 1 1000) >"$scratch/long"
for i in $(seq 1 100); do cat "$scratch/long"; echo; done >"$scratch/long_lines"
sent=$(stat -c %s "$scratch/received")
status=$( { perl -MFcntl -e 'fcntl(STDOUT, F_SETFL, fcntl(STDOUT, F_GETFL, 0) | O_NONBLOCK) or die; exec @ARGV' \
  "$console" <"$scratch/long_lines" 2>"$scratch/complaints"; echo "$?" >"$scratch/status"; } |
  { sleep 2; cat; } >"$scratch/answers"; cat "$scratch/status")
[ "$status" = 0 ] || fail "a full non-blocking output pipe: the program ended with $status ($(cat "$scratch/complaints"))"
answers=$(grep -o "echo: x\{1000\}" "$scratch/answers" | wc -l)
[ "$answers" = 100 ] || fail "a full non-blocking output pipe: $answers answers of 100 arrived"

# Through a non-blocking pipe too, a line that comes in two parts among them, each a second late:
# the wait for them sleeps in poll, not spinning (processor time under a quarter of the two
# seconds waited); a wait that poll cuts short goes on, and one that fails ends the program with
# why.
# Each case: its name, what runs the program, its status, what it says, what the server gets.
pipe_waits=(
  "a non-blocking pipe||0||one\ntwo\n"
  "a non-blocking pipe whose wait is interrupted|strace -o /dev/null -e trace=poll -e inject=poll:error=EINTR:when=1|0||one\ntwo\n"
  "a non-blocking pipe whose wait fails|strace -o /dev/null -e trace=poll -e inject=poll:error=ENOMEM:when=1|1|merivault-console: cannot read the input: Cannot allocate memory|"
)
for entry in "${pipe_waits[@]}"; do
  IFS='|' read -r name launch expected_status complaint expected <<<"$entry"
  [ -z "$launch" ] || command -v strace >/dev/null || continue
  sent=$(stat -c %s "$scratch/received")
  TIMEFORMAT='%U %S'
  rm -f "$scratch/early"
  # The second line is written once the server has the first (or 20 s on): each goes out as it
  # comes, not when the input ends.
  { time { { sleep 1; printf 'on'; sleep 1; printf 'e\n'; wait_received $((sent + 4)) && : >"$scratch/early"; printf 'two\n'; } |
    eval "ASAN_OPTIONS=detect_leaks=0 $nonblocking $launch '$console'" >/dev/null 2>"$scratch/complaints" &&
    status=0 || status=$?; }; } 2>"$scratch/times"
  [ "$status" = "$expected_status" ] || fail "$name: the program ended with $status"
  [ "$(cat "$scratch/complaints")" = "$complaint" ] || fail "$name: standard error held $(cat "$scratch/complaints")"
  got=$(tail -c +$((sent + 1)) "$scratch/received" | od -An -tx1 | tr -d ' \n')
  [ "$got" = "$(printf '%b' "$expected" | od -An -tx1 | tr -d ' \n')" ] ||
    fail "$name: the server received $(tail -c +$((sent + 1)) "$scratch/received" | od -An -c)"
  [ "$status" != 0 ] || [ -e "$scratch/early" ] || fail "$name: the first line went out only when the input ended"
  if [ -z "$launch" ]; then
    awk '{ exit !($1 + $2 < 0.5) }' "$scratch/times" ||
      fail "$name: the wait for input took $(cat "$scratch/times") s of processor time (user, system)"
  fi
done

# A read that fails is no end of the input: status 1, and why, in one line.
"$console" </ >/dev/null 2>"$scratch/complaints" && status=0 || status=$?
[ "$status" = 1 ] || fail "a read error: the program ended with $status"
[ "$(cat "$scratch/complaints")" = "merivault-console: cannot read the input: Is a directory" ] ||
  fail "a read error: standard error held $(cat "$scratch/complaints")"

# At the terminal too, whether the read of a key fails (after a line, which still goes out) or
# the wait for the first one: status 1, why, and what comes next on a line of its own; the
# terminal as found. Such a failure lasts; waiting for it to pass would never end. A terminal
# that takes no more output (from the second key's echo on, why included) ends the program
# likewise, and what was typed unseen is not sent.
traced="ASAN_OPTIONS=detect_leaks=0 strace -o /dev/null"
terminal_failures=(
  "a read of a key that fails|LD_PRELOAD='$build/libfailing_read.so' MERIVAULT_READ_FAILS=5|one|x|read the input: Input/output error"
  "a wait for a key that fails|$traced -e trace=poll,ppoll -e inject=poll,ppoll:error=ENOMEM:when=1|||read the input: Cannot allocate memory"
  "a terminal that takes no more output|$traced -e trace=write -e inject=write:error=EIO:when=3+||one @Enter|"
  "a terminal that takes nothing after the ^D that the editor draws|$traced -e trace=write -e inject=write:error=EIO:when=3+||@C-d|"
)
for entry in "${terminal_failures[@]}"; do
  IFS='|' read -r name launch first keys reason <<<"$entry"
  if [[ $launch == LD_PRELOAD* ]] && grep -q fsanitize "$build/CMakeCache.txt" 2>/dev/null; then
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
    wait_shown status || fail "$name: what came next did not begin on a line of its own"
  fi
  [ "$(stat -c %s "$scratch/received")" = "$sent" ] || fail "$name: the server received more"
  same_terminal "$name"
done

# Typed while an answer is awaited: not echoed into the answer, shown after the next prompt, and
# edited there. The keys go as soon as the server has the command, well within its 80 ms.
start_server --delay 80
sent=0
clear_screen
type_keys "'$console'; echo status=\$?" @Enter
wait_screen "Merivault:" || fail "type-ahead: no prompt"
type_keys first @Enter
for ((i = 0; i < 100000; i++)); do
  [ "$(stat -c %s "$scratch/received")" -ge 6 ] && break
done
type_keys ahead
wait_screen "echo: first" || fail "type-ahead: no answer"
wait_screen "Merivault: ahead" || fail "type-ahead: not shown after the next prompt"
screen | grep -x "echo: first" >/dev/null || fail "type-ahead: echoed into the answer"
sent=6
line "type-ahead edited after the prompt" 'aheadx\n' @BSpace dx
type_keys @Enter
wait_shown status || fail "type-ahead: the program did not end"

# History gives a line back as it was entered, trailing spaces and all.
start_server
sent=0
clear_screen
type_keys "'$console'; echo status=\$?" @Enter
wait_screen "Merivault:" || fail "history: no prompt"
line "a line ending in spaces" 'abc  \n' "abc  "
line "the same line recalled" 'abc  \n' @Up
line "recalled and mended" 'abc  d\n' @Up d
line "an older one, then back to what was being typed" 'new\n' new @Up @Up @Down @Down
line "Down on the line being typed goes nowhere: Up then recalls the newest" 'new\n' draft @Down @Up
type_keys @Enter
wait_shown status || fail "history: the program did not end"

# Two resizes (200 columns, then 120, then 70) while a line wider than the window is edited,
# below earlier output: the terminal rewraps the line, and each time it is drawn again whole,
# once and last, from its first row, the rows above it as they were; a key typed after each
# resize goes in at the cursor, and the server gets the line as it then stands. What the terminal
# holds is read with its history, as a taller rewrapped line pushes the rows above it up there.
# One table of lines: plain, one that fills its last row exactly at 70 columns, controls (Ctrl+V
# then the key: shown as ^ and a letter), tabs, spaces, wide characters, and the cursor within.
whole() { tmux_ capture-pane -t term -p -J -S -; }
# Resizes the window to $1 columns and waits for its terminal to have that size, which is when
# the program is signalled: a key typed after it is read after the line is drawn again.
resize_to() {
  local tty
  tty=$(tmux_ display -p -t term '#{pane_tty}')
  tmux_ resize-window -t term -x "$1"
  for ((i = 0; i < 200; i++)); do
    [ "$(stty -F "$tty" size 2>/dev/null | cut -d' ' -f2)" = "$1" ] && return 0
    sleep 0.1
  done
  return 1
}
rows_above() { whole | sed '/Merivault:/,$d'; }
# The rows from the line's first on, without the spaces the layout puts in.
drawn() { whole | sed -n '/Merivault:/,$p' | tr -d ' \n'; }
wait_drawn() {
  local expected
  expected="Merivault:$(printf '%s' "$1" | tr -d ' \t')"
  for ((i = 0; i < 200; i++)); do
    [ "$(drawn)" = "$expected" ] && return 0
    sleep 0.1
  done
  return 1
}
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

# A resize or a continue that lands after the editor has looked at what its handlers noted and
# before it waits for a key is drawn at once, with no key pressed. A preloaded poll holds the
# wait there while the window is resized and the screen is cleared on tmux's side, and then
# raises the signal; the line, wider than the window, must be drawn again, and edited after.
across=$(printf 'abcdefghij%.0s' $(seq 1 25))
if grep -q fsanitize "$build/CMakeCache.txt" 2>/dev/null; then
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
    wait_screen "Merivault: $across" || fail "$name: the line was not drawn again until a key came"
    line "$name: the line edited after" "${across}x\n" x
    type_keys @Enter
    wait_shown status || fail "$name: the program did not end"
    [ "$(shown status)" = 0 ] || fail "$name: the program ended with $(shown status)"
    tmux_ resize-window -t term -x 200
  done
fi
# Where that pipe cannot be made, or made non-blocking (the third fcntl, after the terminal's
# two), the line is still edited, a resize that comes during the wait is drawn at once (poll
# fails with EINTR, on Linux), and no end of the pipe is left open.
wake_failures=(
  "no pipe for the wake-up|pipe,pipe2|pipe,pipe2:error=EMFILE"
  "a wake-up pipe that cannot be made non-blocking|fcntl|fcntl:error=EINVAL:when=3"
)
for entry in "${wake_failures[@]}"; do
  command -v strace >/dev/null || break
  IFS='|' read -r name calls injected <<<"$entry"
  start_server
  sent=0
  rm -f "$scratch/pid"
  clear_screen
  type_keys "sh -c 'echo \$\$ >\"$scratch/pid\"; exec \"\$@\"' sh env ASAN_OPTIONS=detect_leaks=0 strace -o /dev/null -e trace=$calls -e inject=$injected '$console'; echo status=\$?" @Enter
  wait_screen "Merivault:" || fail "$name: no prompt"
  type_keys "$across"
  wait_screen "Merivault: $across" || fail "$name: what was typed was not shown"
  under_strace=$(cat "/proc/$(cat "$scratch/pid")/task/$(cat "$scratch/pid")/children" 2>/dev/null | tr -d ' ')
  [ -n "$under_strace" ] || fail "$name: the program was not found under strace"
  pipes=$(find "/proc/$under_strace/fd" -lname 'pipe:*' 2>/dev/null | wc -l)
  [ "$pipes" = 0 ] || fail "$name: $pipes ends of a pipe were left open"
  clear_screen
  tmux_ resize-window -t term -x 120
  wait_screen "Merivault: $across" || fail "$name: the line was not drawn again after a resize"
  line "$name: the line edited after a resize" "${across}x\n" x
  type_keys @Enter
  wait_shown status || fail "$name: the program did not end"
  [ "$(shown status)" = 0 ] || fail "$name: the program ended with $(shown status)"
  tmux_ resize-window -t term -x 200
done

[ -z "$(ls -A "$scratch/home")" ] || fail "HOME was written to: $(ls -A "$scratch/home")"

if [ "$failures" -ne 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "terminal: every case passed"
