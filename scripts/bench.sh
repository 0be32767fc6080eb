#!/usr/bin/env bash
# Builds both programs and prints the benchmark's figures: natively, under callgrind, and for
# the Windows program under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/install-deps.sh
source scripts/wine.sh
install_missing cmake make g++ libgtest-dev libedit-dev googletest g++-mingw-w64-x86-64-posix \
  wine64 valgrind
jobs=$(nproc)
cmake --preset native >/dev/null && cmake --build --preset native -j "$jobs" >/dev/null
cmake --preset windows >/dev/null && cmake --build --preset windows -j "$jobs" >/dev/null

echo "== Machine"
echo "$(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(uname -sr)"

echo "== POSIX program"
build/native/console_bench

echo "== POSIX program under callgrind (user-space instructions)"
scratch=$(mktemp -d)
server=""
stop() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$scratch"
  wine_down
}
trap stop EXIT
build/native/merivault-stand-in </dev/null >/dev/null &
server=$!
sleep 0.2
instructions() {
  for ((i = 0; i < $1; i++)); do echo "cmd $i"; done >"$scratch/input"
  valgrind --tool=callgrind --callgrind-out-file="$scratch/out" build/native/merivault-console \
    <"$scratch/input" >/dev/null 2>&1
  sed -n 's/^summary: *//p' "$scratch/out"
}
few=$(instructions 100)
many=$(instructions 1100)
echo "whole run, 100 commands                $few"
echo "whole run, 1,100 commands              $many"
echo "instructions per command               $(((many - few) / 1000))"
kill "$server"
wait "$server" 2>/dev/null || true
server=""

echo "== Windows program under Wine"
wine_up
"$wine64" build/windows/console_bench.exe
