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
