#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks, builds the POSIX and the Windows program, and runs
# every test of both; exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/install-deps.sh
source scripts/wine.sh

install_missing cmake make g++ libgtest-dev googletest g++-mingw-w64-x86-64-posix wine64 \
  clang-format clang-tidy cppcheck
jobs=$(nproc)

echo "== POSIX build"
cmake --preset native >/dev/null
cmake --build --preset native -j "$jobs"
ctest --preset native

echo "== Windows build, under Wine"
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"
trap wine_down EXIT
wine_up
ctest --preset windows

echo "== Formatting and static analysis"
scripts/lint.sh
