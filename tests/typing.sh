# Sourced by the tests that type at a program through tmux. The caller defines `screen` (what the
# pane shows now) and `scratch` (a folder whose file "received" is what the server has read, and
# "listening" what it said as it started).

# Waits up to 20 s for the screen to show the fixed text $1.
wait_screen() {
  for ((i = 0; i < 200; i++)); do
    screen | grep -F -- "$1" >/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# Waits up to 20 s for the server to have received $1 bytes in all.
wait_received() {
  for ((i = 0; i < 200; i++)); do
    [ "$(stat -c %s "$scratch/received" 2>/dev/null || echo 0)" -ge "$1" ] && return 0
    sleep 0.1
  done
  return 1
}

# Waits up to 20 s for the stand-in server, whose output goes to "$scratch/listening", to listen.
wait_listening() {
  for ((i = 0; i < 200; i++)); do
    grep -q listening "$scratch/listening" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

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
  pty_wait_file "$scratch/pty"
}

# Types the bytes $1 (printf %b) at the command that pty_start started.
pty_type() { printf '%b' "$1" >"$scratch/keys"; }

# Waits up to 20 s for the file $1 to be there and hold something.
pty_wait_file() {
  for ((i = 0; i < 200; i++)); do
    [ -s "$1" ] && return 0
    sleep 0.1
  done
  return 1
}

# Waits up to 20 s for the command that pty_start started to end, and gives its status ("" if it
# did not end, when it is killed).
pty_end() {
  pty_wait_file "$scratch/status" || kill "$pty_driver" 2>/dev/null
  wait "$pty_driver" 2>/dev/null || true
  cat "$scratch/status" 2>/dev/null || true
}

# Waits up to 20 s for the terminal to have been written the fixed text $1 at least $2 times
# (once unless given).
pty_wait_written() {
  for ((i = 0; i < 200; i++)); do
    [ "$(grep -a -o -F -- "$1" "$scratch/terminal" | wc -l)" -ge "${2:-1}" ] && return 0
    sleep 0.1
  done
  return 1
}

# Waits up to 20 s for the server to have received $1 line feeds in all: a line that went out
# other than expected is seen at once, not after the wait for bytes that never come.
wait_received_lines() {
  for ((i = 0; i < 200; i++)); do
    [ "$(tr -cd '\n' <"$scratch/received" 2>/dev/null | wc -c)" -ge "$1" ] && return 0
    sleep 0.1
  done
  return 1
}
