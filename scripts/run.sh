#!/usr/bin/env bash
# Builds the program and runs it in the foreground against the stand-in server, which answers
# each command with "echo: " and the command. An empty line ends it.
#   scripts/run.sh            the POSIX program
#   scripts/run.sh windows    the Windows program, under Wine
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/install-deps.sh
source scripts/wine.sh
kind=${1:-native}

case "$kind" in
  native) install_missing cmake make g++ libgtest-dev libedit-dev ;;
  windows) install_missing cmake make g++-mingw-w64-x86-64-posix googletest wine64 ;;
  *) echo "usage: $0 [native|windows]" >&2; exit 2 ;;
esac
cmake --preset "$kind" >/dev/null
cmake --build --preset "$kind" -j "$(nproc)" --target merivault-console merivault-stand-in >/dev/null

# Waits, up to 30 s, until the stand-in server says it listens.
wait_ready() {
  for ((i = 0; i < 300; i++)); do
    grep -q '^listening' "$1" 2>/dev/null && return 0
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
  done
  echo "The stand-in server did not start; its output:" >&2
  cat "$1" >&2
  exit 1
}
ready=$(mktemp)

if [ "$kind" = native ]; then
  build/native/merivault-stand-in </dev/null >"$ready" &
  server=$!
  trap 'kill $server 2>/dev/null; wait $server 2>/dev/null || true; rm -f "$ready"' EXIT
  wait_ready "$ready"
  build/native/merivault-console
else
  trap 'rm -f "$ready"; wine_down' EXIT
  echo "Starting Wine (about 20 s the first time)..." >&2
  wine_up
  "$wine64" build/windows/merivault-stand-in.exe </dev/null >"$ready" 2>&1 &
  server=$!
  wait_ready "$ready"
  "$wine64" build/windows/merivault-console.exe
fi
