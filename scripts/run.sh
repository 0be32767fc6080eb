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
  native) install_missing cmake make g++ libgtest-dev ;;
  windows) install_missing cmake make g++-mingw-w64-x86-64-posix googletest wine64 ;;
  *) echo "usage: $0 [native|windows]" >&2; exit 2 ;;
esac
cmake --preset "$kind" >/dev/null
cmake --build --preset "$kind" -j "$(nproc)" --target merivault-console merivault-stand-in >/dev/null

if [ "$kind" = native ]; then
  build/native/merivault-stand-in </dev/null &
  server=$!
  trap 'kill $server 2>/dev/null; wait $server 2>/dev/null || true' EXIT
  sleep 0.2
  build/native/merivault-console
else
  trap wine_down EXIT
  echo "Starting Wine (about 20 s the first time)..." >&2
  wine_up
  "$wine64" build/windows/merivault-stand-in.exe </dev/null >/dev/null 2>&1 &
  sleep 1
  "$wine64" build/windows/merivault-console.exe
fi
