# Sourced by the tests that type at a program through tmux. The caller defines `screen` (what the
# pane shows now), `scratch` (a folder whose file "received" is what the server has read, and
# "listening" what it said as it started) and `fail`.

# Runs the command $3... every tenth of a second until it succeeds, for up to $1 seconds. Where
# it never does, the message $2 fails the case and the case goes on, as `|| fail` would; with
# no message the status is 1, for the caller to take.
wait_for() {
  local tenths=$(($1 * 10)) message=$2 i
  shift 2
  for ((i = 0; i < tenths; i++)); do
    "$@" && return 0
    sleep 0.1
  done
  [ -z "$message" ] || { fail "$message"; return 0; }
  return 1
}

# Each wait below is up to 20 s, and takes the message to fail with as its last word.
screen_shows() { screen | grep -F -- "$1" >/dev/null; }
# For the screen to show the fixed text $1.
wait_screen() { wait_for 20 "${2:-}" screen_shows "$1"; }
received_bytes() { [ "$(stat -c %s "$scratch/received" 2>/dev/null || echo 0)" -ge "$1" ]; }
# For the server to have received $1 bytes in all.
wait_received() { wait_for 20 "${2:-}" received_bytes "$1"; }
listening() { grep -q listening "$scratch/listening" 2>/dev/null; }
# For the stand-in server, whose output goes to "$scratch/listening", to listen.
wait_listening() { wait_for 20 "${1:-}" listening; }
# For the file $1 to be there and hold something.
wait_file() { wait_for 20 "${2:-}" test -s "$1"; }

# Starts the command $@ at a pseudo-terminal of its own, 24 rows by 80 columns, with nothing
# between it and the keys (tmux translates them into its own terminal's): `pty_type` types at it,
# "$scratch/terminal" holds what it wrote, "$scratch/pty" names the terminal, and
# "$scratch/status" holds its status once it has ended (tests/at_pty.py).
pty_start() {
  rm -f "$scratch/keys" "$scratch/pty" "$scratch/status"
  : >"$scratch/terminal"
  mkfifo "$scratch/keys"
  python3 "$(dirname "${BASH_SOURCE[0]}")/at_pty.py" "$scratch" 24 80 "$@" &
  pty_driver=$!
  wait_file "$scratch/pty"
}

# Types the bytes $1 (printf %b) at the command that pty_start started.
pty_type() { printf '%b' "$1" >"$scratch/keys"; }

# Waits up to 20 s for the command that pty_start started to end, and gives its status ("" if it
# did not end, when it is killed).
pty_end() {
  wait_file "$scratch/status" || kill "$pty_driver" 2>/dev/null
  wait "$pty_driver" 2>/dev/null || true
  cat "$scratch/status" 2>/dev/null || true
}

written() { [ "$(grep -a -o -F -- "$1" "$scratch/terminal" | wc -l)" -ge "${2:-1}" ]; }
# For the terminal to have been written the fixed text $1 at least $2 times (once unless given).
pty_wait_written() { wait_for 20 "${3:-}" written "$1" "${2:-1}"; }
received_lines() { [ "$(tr -cd '\n' <"$scratch/received" 2>/dev/null | wc -c)" -ge "$1" ]; }
# For the server to have received $1 line feeds in all: a line that went out other than expected
# is seen at once, not after the wait for bytes that never come.
wait_received_lines() { wait_for 20 "${2:-}" received_lines "$1"; }
