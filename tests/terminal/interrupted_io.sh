#!/usr/bin/env bash
# Input and output that the system interrupts or leaves non-blocking, at bash.
# Usage: tests/terminal/interrupted_io.sh BUILD_DIR (the native build).
source "$(dirname "$0")/setup.sh" "$1"

start_bash
start_server
sent=0
# A write that fails once with EINTR, wherever it falls: the prompt, the line's drawing, an
# answer, the next prompt; each is written again, and the program ends as usual.
if sanitized; then
  echo "terminal: the interrupted write is not tried under the sanitizers"
else
  for at in 1 2 3 4 5 6 7 8; do
    clear_screen
    type_keys "LD_PRELOAD='$build/libshort_write.so' MERIVAULT_WRITE_EINTR=$at '$console'; echo status=\$?" @Enter
    wait_screen "Merivault:" || fail "write $at interrupted: no prompt"
    line "write $at interrupted: a first line" 'one\n' one
    wait_screen "echo: one" || fail "write $at interrupted: the first answer was not shown"
    line "write $at interrupted: a second line" 'two\n' two
    wait_screen "echo: two" || fail "write $at interrupted: the second answer was not shown"
    type_keys @Enter
    wait_shown status || fail "write $at interrupted: the program did not end"
    [ "$(shown status)" = 0 ] || fail "write $at interrupted: the program ended with $(shown status)"
    screen | grep -x "Merivault: two" >/dev/null || fail "write $at interrupted: the line was not drawn"
  done
fi

# A read of a key that finds nothing after the wait saw one (another reader of a non-blocking
# terminal took it) or that a signal interrupts is tried again, at the first key and a later one.
if sanitized; then
  echo "terminal: the read that finds nothing is not tried under the sanitizers"
else
  for failed in "MERIVAULT_READ_AGAIN=1" "MERIVAULT_READ_AGAIN=3" "MERIVAULT_READ_EINTR=1" "MERIVAULT_READ_EINTR=3"; do
    clear_screen
    type_keys "LD_PRELOAD='$build/libfailing_read.so' $failed '$console'; echo status=\$?" @Enter
    wait_screen "Merivault:" || fail "$failed: no prompt"
    line "$failed: a first line" 'one\n' one
    line "$failed: a second line" 'two\n' two
    type_keys @Enter
    wait_shown status || fail "$failed: the program did not end"
    [ "$(shown status)" = 0 ] || fail "$failed: the program ended with $(shown status)"
  done
fi

# A terminal left non-blocking by an earlier program is waited on, as a blocking one.
nonblocking="perl -MFcntl -e 'fcntl(STDIN, F_SETFL, fcntl(STDIN, F_GETFL, 0) | O_NONBLOCK) or die; exec @ARGV'"
clear_screen
type_keys "$nonblocking '$console'; echo status=\$?" @Enter
wait_screen "Merivault:" || fail "a non-blocking terminal: no prompt"
line "a line typed at a non-blocking terminal" 'one\n' one
type_keys @Enter
wait_shown status || fail "a non-blocking terminal: the program did not end"
[ "$(shown status)" = 0 ] || fail "a non-blocking terminal: the program ended with $(shown status)"

# Output held by Ctrl+S at a terminal left non-blocking: the editor's drawing waits for it, as at
# a blocking one, and what was typed meanwhile still goes out.
cat >"$scratch/nonblocking.sh" <<'SCRIPT'
echo $$ >"$1"
shift
exec perl -MFcntl -e 'fcntl(STDIN, F_SETFL, fcntl(STDIN, F_GETFL, 0) | O_NONBLOCK) or die; exec @ARGV' "$@"
SCRIPT
rm -f "$scratch/pid"
clear_screen
# The flags are read before bash reads again, which would make its terminal blocking itself.
type_keys "sh '$scratch/nonblocking.sh' '$scratch/pid' '$console'; echo status=\$?; perl -MFcntl -e 'print \"flags=\", (fcntl(STDIN, F_GETFL, 0) & O_NONBLOCK) ? 1 : 0, \"\\n\"'" @Enter
wait_screen "Merivault:" || fail "held at a non-blocking terminal: no prompt"
pid=$(cat "$scratch/pid")
type_keys @C-s a
wait_writing "$pid" || fail "held at a non-blocking terminal: the draw did not wait"
type_keys @C-q
line "held at a non-blocking terminal" 'abc\n' bc
type_keys @Enter
wait_shown status || fail "held at a non-blocking terminal: the program did not end"
[ "$(shown status)" = 0 ] ||
  fail "held at a non-blocking terminal: the program ended with $(shown status)"
wait_shown flags || fail "held at a non-blocking terminal: its flags could not be read"
[ "$(shown flags)" = 1 ] || fail "held at a non-blocking terminal: the terminal was left blocking"
type_keys "perl -MFcntl -e 'fcntl(STDIN, F_SETFL, fcntl(STDIN, F_GETFL, 0) & ~O_NONBLOCK) or die'" @Enter

finish
