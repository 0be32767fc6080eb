#!/usr/bin/env bash
# The Windows program at Wine's console on a pseudo-terminal, typed at as a person types (tmux),
# in the code pages 65001, 437 and 932: what the stand-in server receives, byte for byte, and what
# the screen shows; and, traced, that each prompt and each answer reaches the console in one
# write. Usage: typed_console_test.sh BUILD_DIR (the Windows build, with its prefix).
set -euo pipefail
build=$(cd "$1" && pwd)
wine64=/usr/lib/wine/wine64
export WINEDEBUG=-all WINEPREFIX=${WINEPREFIX:-$build/wineprefix}
scratch=$(mktemp -d)
socket=""
failures=0

server=""

stop_server() {
  [ -z "$server" ] || { kill "$server" 2>/dev/null; wait "$server" 2>/dev/null || true; }
  server=""
}
stop() {
  [ -z "$socket" ] || tmux -L "$socket" kill-server 2>/dev/null || true
  stop_server
  rm -rf "$scratch"
}
trap stop EXIT

fail() {
  echo "FAILED: $*"
  echo "--- screen"
  tmux -L "$socket" capture-pane -t typed -p | grep -v '^$' || true
  failures=$((failures + 1))
}

screen() { tmux -L "$socket" capture-pane -t typed -p -J; }

source "$(dirname "$0")/typing.sh"

prompts_shown() { [ "$(screen | grep -o -F 'Merivault:' | wc -l)" -ge "$1" ]; }
# Waits up to 20 s for the screen to show $1 prompts in all.
wait_prompts() { wait_for 20 "" prompts_shown "$1"; }

# Types one line and presses Enter.
type_line() {
  tmux -L "$socket" send-keys -t typed -l -- "$1"
  tmux -L "$socket" send-keys -t typed Enter
}

# Starts the stand-in, recording what it reads, with the arguments $@ (an answer of its own), and
# waits until it listens, so that no typed line finds the pipe missing.
start_server() {
  stop_server
  : >"$scratch/listening"
  "$wine64" "$build/merivault-stand-in.exe" --record "Z:$scratch/received" "$@" </dev/null \
    >"$scratch/listening" 2>&1 &
  server=$!
  # A program under Wine takes its time to start on a busy machine.
  wait_for 60 "" listening || fail "the stand-in server did not start"
}

# Starts `$2` (a shell command, run in the build folder) in a tmux server of its own, named by
# $1 (one that is still going away refuses new sessions), and waits for its first prompt.
start() {
  : >"$scratch/received"
  socket="merivault-typed-$$-$1"
  tmux -L "$socket" new-session -d -s typed -x 200 -y 50 "cd '$build' && $2; echo EXIT=\$?; sleep 600"
  wait_screen "Merivault:" || { fail "$1: no prompt"; return 1; }
}

# Types the lines $3..., each once the one before has reached the server (in the charset $2) and
# the program has prompted again, then ends the program with a line of Ctrl+Z.
type_lines() {
  local name=$1 charset=$2 size=0 typed=0
  shift 2
  for line in "$@"; do
    size=$((size + $(printf '%s\n' "$line" | iconv -f UTF-8 -t "$charset" | wc -c)))
    type_line "$line"
    typed=$((typed + 1))
    wait_received "$size" || fail "$name: \"${line:0:40}\" did not arrive"
    wait_prompts $((typed + 1)) || fail "$name: no prompt after \"${line:0:40}\""
  done
  tmux -L "$socket" send-keys -t typed C-z Enter
  wait_screen "EXIT=0" || fail "$name: a line of Ctrl+Z did not end the program with 0"
}

# One session: the console in code page $1; the lines $3... typed; the server must receive the
# bytes that printf %b makes of $2.
session() {
  local codePage=$1 expected=$2 charset="CP$1"
  shift 2
  [ "$codePage" != 65001 ] || charset=UTF-8
  if start "$codePage" "LANG=C.UTF-8 '$wine64' cmd /c 'chcp $codePage >nul & merivault-console.exe'"; then
    type_lines "code page $codePage" "$charset" "$@"
    printf '%b' "$expected" >"$scratch/expected"
    cmp -s "$scratch/expected" "$scratch/received" ||
      fail "code page $codePage: the server received $(od -An -c "$scratch/received" | head -c 300)"
    # The console echoes what is typed; the stand-in's answer, in the console's code page, is
    # shown whole, as the characters that were typed.
    screen | grep -F "Merivault: $1" >/dev/null || fail "code page $codePage: the typed line is not shown"
    for line in "$@"; do
      [ "${#line}" -gt 100 ] || screen | grep -F -x "echo: $line" >/dev/null ||
        fail "code page $codePage: the answer to \"$line\" is not shown as typed"
    done
  fi
  tmux -L "$socket" kill-server
}

# The console's calls, in a relay trace of the console, timer and stream calls alone: two
# commands, one with an answer of 606 bytes, make three prompts and two answers, so five writes;
# typed lines are read with ReadConsoleW and never with fgets; the 1 ms timer is asked for once
# per command and given back before the program waits at its prompt, and not asked for before
# the first line is typed. Through a pipe, the same program reads with fgets and never with
# ReadConsoleW.
traced='kernel32.WriteConsoleW;kernel32.WriteConsoleA;kernelbase.WriteConsoleW;kernelbase.WriteConsoleA'
traced+=';kernel32.ReadConsoleW;kernelbase.ReadConsoleW;msvcrt.fgets;winmm.timeBeginPeriod;winmm.timeEndPeriod'
writes() {
  local relay='HKCU\Software\Wine\Debug'
  "$wine64" reg add "$relay" /v RelayInclude /t REG_SZ /d "$traced" /f </dev/null >/dev/null 2>&1
  if start writes "LANG=C.UTF-8 WINEDEBUG=+relay '$wine64' merivault-console.exe 2>'$scratch/relay'"; then
    type_lines writes CP437 hello "$(printf 'y%.0s' $(seq 1 600))"
    local count
    count=$(grep -c 'Call KERNEL[A-Z0-9]*\.WriteConsole' "$scratch/relay" || true)
    [ "$count" -eq 5 ] || fail "writes: $count console writes for three prompts and two answers"
    grep -q 'Call KERNEL[A-Z0-9]*\.ReadConsoleW' "$scratch/relay" ||
      fail "typed lines were not read with ReadConsoleW"
    ! grep -q 'Call msvcrt\.fgets' "$scratch/relay" || fail "typed lines were read with fgets"
    # In the order of the calls: R, a wait for a line; B and E, the timer asked for and given back.
    local order
    order=$(grep -o -E 'Call (KERNEL[A-Z0-9]*\.ReadConsoleW|winmm\.timeBeginPeriod|winmm\.timeEndPeriod)' \
      "$scratch/relay" | sed -e 's/.*ReadConsoleW/R/' -e 's/.*timeBeginPeriod/B/' -e 's/.*timeEndPeriod/E/' |
      tr -d '\n')
    awk -v order="$order" 'BEGIN {
      held = 0; pairs = 0; waits = 0
      for (i = 1; i <= length(order); i++) {
        c = substr(order, i, 1)
        if (c == "R") { if (held) exit 1; waits++ }
        else if (c == "B") { if (held || waits == 0) exit 1; held = 1 }
        else { if (!held) exit 1; held = 0; pairs++ }
      }
      exit (pairs == 2 && !held) ? 0 : 1
    }' || fail "the timer was not asked for once per command and given back before each prompt: $order"
  fi
  tmux -L "$socket" kill-server
  : >"$scratch/relay"
  (cd "$build" && printf 'hello\n\n' | LANG=C.UTF-8 WINEDEBUG=+relay "$wine64" merivault-console.exe \
    >/dev/null 2>"$scratch/relay") || fail "through a pipe: the program failed"
  grep -q 'Call msvcrt\.fgets' "$scratch/relay" || fail "through a pipe: lines were not read with fgets"
  ! grep -q 'Call KERNEL[A-Z0-9]*\.ReadConsoleW' "$scratch/relay" ||
    fail "through a pipe: lines were read with ReadConsoleW"
  "$wine64" reg delete "$relay" /v RelayInclude /f </dev/null >/dev/null 2>&1
}

# An answer is shown, not obeyed: in code page $1, the answer of the bytes of hex $2 must be shown
# as the line $3, twice: a query for the cursor's place is written visibly, so the terminal under
# the console never types its reply into the next command; bytes that convert to C1 controls
# are shown visibly too; colours end with their answer; a lead byte cut from its character keeps
# the line end after it. (Wine hands a program its arguments in the ANSI code page, so the answer
# goes in hex.)
visible() {
  local charset="CP$1"
  [ "$1" != 65001 ] || charset=UTF-8
  start_server --answer-hex "$2"
  if start "visible-$1" "LANG=C.UTF-8 '$wine64' cmd /c 'chcp $1 >nul & merivault-console.exe'"; then
    type_lines "visible in $1" "$charset" first second
    printf 'first\nsecond\n' >"$scratch/expected"
    cmp -s "$scratch/expected" "$scratch/received" ||
      fail "visible in $1: the server received $(od -An -c "$scratch/received" | head -c 300)"
    # Wine's console breaks a long line where it wraps, at the window's 200 columns.
    [ "$(screen | awk '{ line = line $0 } length($0) < 200 { print line; line = "" }' |
      grep -c -F -x -- "$3")" -eq 2 ] ||
      fail "visible in $1: the answer was not shown as \"${3:0:60}\""
    # The answer's colours end with it: no prompt comes after an attribute set and not reset.
    tmux -L "$socket" capture-pane -t typed -p -e -S 0 |
      perl -0777 -ne 'exit 1 if /\e\[(?!0?m|39m|49m)[0-9;:]*m(?:(?!\e\[).)*?Merivault:/s' ||
      fail "visible in $1: a prompt is shown in the answer's colours"
  fi
  tmux -L "$socket" kill-server
}

# Input and output code pages apart: a typed line is converted into the input code page.
apart() {
  if start apart "LANG=C.UTF-8 '$wine64' code_page_launcher.exe 437 65001 merivault-console.exe"; then
    type_lines apart CP437 "café"
    printf 'caf\x82\n' >"$scratch/expected"
    cmp -s "$scratch/expected" "$scratch/received" ||
      fail "input 437, output 65001: the server received $(od -An -c "$scratch/received" | head -c 300)"
  fi
  tmux -L "$socket" kill-server
}

start_server
long=$(printf 'L%.0s' $(seq 1 1100))
session 65001 "hello\nabc\xc3\xa9\n\xc3\xa9t\xc3\xa9\n\xe6\x97\xa5\xe6\x9c\xac\n$long\n" \
  hello "abcé" "été" "日本" "$long"
session 437 "abc\x82\n\x82t\x82\n" "abcé" "été"
session 932 "\x93\xfa\x96\x7b\n" "日本"
apart
hex() { od -An -tx1 -v | tr -d ' \n'; }
visible 65001 "$(printf 'ok\033[6n \033]0;t\007' | hex)" 'ok^[[6n ^[]0;t^G'
visible 1252 "$(printf 'a\x81\x8d\x8f\x90\x9d\x80 \033[8mhidden' | hex)" 'aM-^AM-^MM-^OM-^PM-^]€ hidden'
visible 932 "$(printf 'x%.0s' $(seq 1 1022) | hex)93fa" "$(printf 'x%.0s' $(seq 1 1022))・"
writes

if [ "$failures" -ne 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "typed console: every case passed"
