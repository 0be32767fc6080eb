#!/usr/bin/env bash
# The POSIX program at a terminal that hangs up while a line is read, where no hang-up signal
# reaches it (tests/hang_up.py): the end of the input, whatever came before it, a failed send to
# a server that is not there among them. It ends with status 0 at the start of a line, saying
# nothing, and the server has every line that was entered; so too where the read finds EIO in
# place of the end, as Linux gives while the hang-up completes (a preload makes every such read
# one). Usage: terminal_hangup_test.sh BUILD_DIR (the native build).
source "$(dirname "$0")/pty_setup.sh" "$1"

# name | whether a server listens | keys typed, apart by spaces | what the server receives
cases=(
  "at the first prompt|yes||"
  "with a line half typed|yes|abc|"
  "after a line entered|yes|abc\\r|abc\\n"
  "after two lines entered and one half typed|yes|one\\r two\\r thr|one\\ntwo\\n"
  "after a line that no server took|no|abc\\r|"
  "after a line that no server took, with one half typed|no|abc\\r de|"
)
# How a read finds the terminal gone: its end, or EIO (not under the sanitizers, whose runtime
# must be loaded first).
readings=("")
grep -q fsanitize "$build/CMakeCache.txt" ||
  readings+=("--preload $build/libfailing_read.so")
export MERIVAULT_END_READ_FAILS=1
for reading in "${readings[@]}"; do
for entry in "${cases[@]}"; do
  IFS='|' read -r name listening keys expected <<<"$entry"
  [ -z "$reading" ] || name="$name, read as EIO"
  : >"$scratch/received"
  if [ "$listening" = yes ]; then
    "$build/merivault-stand-in" --record "$scratch/received" </dev/null >"$scratch/listening" 2>&1 &
    server=$!
    wait_listening || fail "$name: the stand-in server did not start"
  fi
  # shellcheck disable=SC2086 # the preload and the keys, one argument each
  python3 "$here/hang_up.py" $reading "$console" "$scratch/home" $keys >"$scratch/ended"
  status=$(head -1 "$scratch/ended")
  [ "$status" = 0 ] || fail "$name: the program ended with status $status: $(tail -n +2 "$scratch/ended" | od -An -c | tr -s ' ')"
  [ "$(tail -c 2 "$scratch/ended" | od -An -tx1 | tr -d ' ')" = 0d0a ] ||
    fail "$name: what the program wrote last is no line end: $(tail -n +2 "$scratch/ended" | od -An -c | tr -s ' ')"
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null || true
    server=""
  fi
  [ "$(od -An -tx1 <"$scratch/received" | tr -d ' \n')" = "$(printf '%b' "$expected" | od -An -tx1 | tr -d ' \n')" ] ||
    fail "$name: the server received $(od -An -c <"$scratch/received" | tr -s ' ')"
done
done

if [ "$failures" -ne 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "terminal hang-up: $((${#cases[@]} * ${#readings[@]})) cases passed"
