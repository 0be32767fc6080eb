#!/usr/bin/env bash
# A terminal on one side only, and a pipe: read as always, so the keys' bytes go out raw.
# Usage: tests/terminal/not_a_terminal.sh BUILD_DIR (the native build).
source "$(dirname "$0")/setup.sh" "$1"
start_server
start_shell

clear_screen
type_keys "LANG=C.UTF-8 '$console' >'$scratch/output'; echo FILE=\$?" @Enter
line "output to a file: keys go out raw" 'x\x1b[A\n' x @Up
type_keys @Enter
wait_screen "FILE=0" || fail "with output to a file, an empty line did not end the program"
# Output to a file gets every prompt, and the answer as the server sent it.
printf 'Merivault: echo: x\033[A\nMerivault: ' | cmp -s - "$scratch/output" ||
  fail "with output to a file, the file holds $(od -An -c "$scratch/output" | head -c 200)"
printf '\033[A\033[A\nhelo\033[Dl\nworld\001hello \n\n' | "$console" >"$scratch/piped"
line_bytes=$(tail -c 29 "$scratch/received" | od -An -tx1 | tr -d ' \n')
[ "$line_bytes" = "$(printf '\033[A\033[A\nhelo\033[Dl\nworld\001hello \n' | od -An -tx1 | tr -d ' \n')" ] ||
  fail "through a pipe the keys' bytes did not go out raw: $line_bytes"
sent=$(stat -c %s "$scratch/received")

finish
