#!/usr/bin/env bash
# Input and output through pipes left non-blocking, and input that cannot be read.
# Usage: tests/terminal/pipes.sh BUILD_DIR (the native build).
source "$(dirname "$0")/setup.sh" "$1"
start_server

# Runs the command that follows with its standard input made non-blocking.
nonblocking="perl -MFcntl -e 'fcntl(STDIN, F_SETFL, fcntl(STDIN, F_GETFL, 0) | O_NONBLOCK) or die; exec @ARGV'"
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
# the wait for them sleeps in select, not spinning (processor time under a quarter of the two
# seconds waited); a wait that select cuts short goes on, and one that fails ends the program with
# why.
# Each case: its name, what runs the program, its status, what it says, what the server gets.
pipe_waits=(
  "a non-blocking pipe||0||one\ntwo\n"
  "a non-blocking pipe whose wait is interrupted|strace -o /dev/null -e trace=select,pselect6 -e inject=select,pselect6:error=EINTR:when=1|0||one\ntwo\n"
  "a non-blocking pipe whose wait fails|strace -o /dev/null -e trace=select,pselect6 -e inject=select,pselect6:error=ENOMEM:when=1|1|merivault-console: cannot read the input: Cannot allocate memory|"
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

finish
