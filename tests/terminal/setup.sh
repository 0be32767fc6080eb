# shellcheck shell=bash
# Sourced by each case of the POSIX program at a terminal, typed at as a person types (tmux), with
# the native build folder as $1. Each case runs alone, in a scratch folder and tmux servers of its
# own, and names itself in every failure; it ends with `finish`.
set -euo pipefail
build=$(cd "$1" && pwd)
console=$build/merivault-console
case_name=$(basename "$0" .sh)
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
# Trailing spaces left out: the space the cursor stands on past the line's end is a written cell.
screen() { tmux_ capture-pane -t term -p -J | sed 's/ *$//'; }

fail() {
  echo "FAILED: $case_name: $*"
  echo "--- screen"
  screen | grep -v '^$' | tail -20 || true
  failures=$((failures + 1))
}

source "$(dirname "$0")/../typing.sh"

# Nothing is written to HOME; then the case's verdict, as its exit status too.
finish() {
  [ -z "$(ls -A "$scratch/home")" ] || fail "HOME was written to: $(ls -A "$scratch/home")"
  if [ "$failures" -ne 0 ]; then
    echo "$case_name: $failures failed"
    exit 1
  fi
  echo "$case_name: every case passed"
}

# Whether the build is the sanitizers' (where preloading and LeakSanitizer under strace fail).
sanitized() { grep -q fsanitize "$build/CMakeCache.txt" 2>/dev/null; }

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
  # Emptied here, not by the redirection, which the server's shell makes later: the last
  # server's "listening" would otherwise pass for this one's.
  : >"$scratch/received"
  : >"$scratch/listening"
  "$build/merivault-stand-in" --record "$scratch/received" "$@" </dev/null >"$scratch/listening" 2>&1 &
  server=$!
  wait_listening "the stand-in server did not start"
}

# A shell of its own at a 200x50 terminal, with HOME at an empty folder and the prompt "$ ". It
# is sh (dash on Debian), whose job control, unlike bash's, does not put the terminal's settings
# back when a job dies of a signal or stops: the program must do it, and a test can see it.
start_shell() {
  new_session "env -i PATH=/usr/bin:/bin TERM=screen HOME='$scratch/home' PS1='$ ' sh -i"
  wait_screen '$' || fail "no shell"
  type_keys "stty -g >'$scratch/stty.before'" @Enter
  wait_for 5 "" test -s "$scratch/stty.before" || true
}

# bash, the shell most people have, likewise; it ignores Ctrl+D, which would end it where the
# program has ended too early.
start_bash() {
  new_session "env -i PATH=/usr/bin:/bin TERM=screen HOME='$scratch/home' HISTFILE=/dev/null LANG=C.UTF-8 PS1='$ ' bash --norc --noprofile -o ignoreeof -i"
  wait_screen '$' || fail "no bash"
  rm -f "$scratch/stty.before"
  type_keys "stty -g >'$scratch/stty.before'" @Enter
  wait_file "$scratch/stty.before"
}

# Each wait below is up to 20 s, and takes the message to fail with as its last word.
prompt_last() { [ "$(screen | grep -v '^$' | tail -1 | sed 's/ *$//')" = '$' ]; }
# For the shell's prompt to be the last line on the screen.
wait_prompt() { wait_for 20 "${1:-}" prompt_last; }

# Whether the screen's last line that begins with $1 has the program's last line right above it:
# what follows the program begins a line of its own, with no blank line between.
below_program() {
  screen | awk -v word="$1" 'index($0, word) == 1 { above = previous; seen = 1 } { previous = $0 }
    END { exit !(seen && above != "") }'
}

# The screen's last line of the form $1=N, as N.
shown() { screen | { grep -o "^$1=[0-9]*" || true; } | tail -1 | cut -d= -f2; }
any_shown() { [ -n "$(shown "$1")" ]; }
# For a line of the form $1=N.
wait_shown() { wait_for 20 "${2:-}" any_shown "$1"; }

process_stopped() { [ "$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1)" = T ]; }
# For the process $1 to be stopped.
wait_stopped() { wait_for 20 "${2:-}" process_stopped "$1"; }

process_writing() { grep -q -x 'n_tty_write\|wait_woken' "/proc/$1/wchan" 2>/dev/null; }
# For the process $1 to be blocked in a write (the terminal holds its output).
wait_writing() { wait_for 20 "${2:-}" process_writing "$1"; }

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
# Enter is pressed after them. `sent` counts what the server has had before.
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

# A line wider than the window, for the cases of a resize or a continue while a line is edited.
across=$(printf 'abcdefghij%.0s' $(seq 1 25))
# Such a case's end, named $1, once the window is resized: the line $across must be drawn again
# $2 ("after a resize", say), then edited (the step named $3), and the program end with status
# 0; the window is then put back to 200 columns.
across_drawn_again() {
  wait_screen "Merivault: $across" || fail "$1: the line was not drawn again $2"
  line "$1: $3" "${across}x\n" x
  type_keys @Enter
  wait_shown status || fail "$1: the program did not end"
  [ "$(shown status)" = 0 ] || fail "$1: the program ended with $(shown status)"
  tmux_ resize-window -t term -x 200
}

# The terminal's settings now, against those before the program ran; $1 names the way it ended.
same_terminal() {
  rm -f "$scratch/stty.after"
  type_keys "stty -g >'$scratch/stty.after'" @Enter
  wait_for 5 "" test -s "$scratch/stty.after" || true
  cmp -s "$scratch/stty.before" "$scratch/stty.after" ||
    fail "$1: the terminal was left as $(cat "$scratch/stty.after" 2>/dev/null), not as found"
}
