#!/usr/bin/env bash
# The keys the editor binds, as terminfo says each common terminal sends them, typed at the POSIX
# program at a pseudo-terminal with nothing between (tmux would translate them), under each
# terminal's TERM: the stand-in server receives the line each key made. Where a terminal's keypad
# mode changes what its keys send (smkx sets the cursor keys' mode), both forms are typed, as
# libedit never sets that mode and the terminal then sends the other. And as TERM often names
# another terminal than the one in use (over ssh, in a container), every terminal's sequences
# are typed under every TERM too. Usage: terminal_keys_test.sh BUILD_DIR (the native build).
source "$(dirname "$0")/pty_setup.sh" "$1"

terminals=(xterm xterm-256color screen tmux-256color vt220 linux rxvt)
# What each bound key does: the keys typed before it after "abc", and the line that "abc", those,
# the key and "X" make, after the line "up " was entered (which Up and Down go to and from;
# libedit's own history keys would drop its space).
declare -A before=([khome]="" [kend]='\001' [kdch1]='\001' [kcub1]="" [kcuf1]='\001'
  [kcuu1]="" [kcud1]='\020')
declare -A made=([khome]=Xabc [kend]=abcX [kdch1]=Xbc [kcub1]=abXc [kcuf1]=aXbc
  [kcuu1]="up X" [kcud1]=abcX)

# The capability $2 of terminal $1 as printf %b takes it; nothing where the terminal has none.
capability() {
  local value
  value=$(infocmp -1 -x "$1" | sed -n "s/^[[:space:]]$2=\(.*\),\$/\1/p")
  # Only \E and printable characters are expected in these.
  [[ ! ${value//\\E/} =~ [\\^] ]] || { fail "$1: $2 is $value, which this test cannot read"; return; }
  printf '%s' "${value//\\E/\\033}"
}

# The table: terminal, capability, sequence (printf %b), one line each; each key in both forms
# where the terminal's keypad mode sets the cursor keys' (DECCKM, ESC [ ? 1 h).
table=$scratch/table
for terminal in "${terminals[@]}"; do
  infocmp "$terminal" >/dev/null 2>&1 || { fail "no terminfo entry for $terminal"; continue; }
  modal=no
  [[ $(capability "$terminal" smkx) != *'\033[?1h'* ]] || modal=yes
  for key in "${!made[@]}"; do
    sequence=$(capability "$terminal" "$key")
    [ -n "$sequence" ] || continue
    echo "$terminal $key $sequence"
    if [ "$modal" = yes ] && [[ $sequence =~ ^'\033'[O[]([A-DHF])$ ]]; then
      final=${BASH_REMATCH[1]}
      [[ $sequence == '\033O'* ]] && echo "$terminal $key \\033[$final" || echo "$terminal $key \\033O$final"
    fi
  done
done | sort -u >"$table"
[ -s "$table" ] || fail "no key was found in terminfo"

: >"$scratch/received"
"$build/merivault-stand-in" --record "$scratch/received" </dev/null >"$scratch/listening" 2>&1 &
server=$!
wait_listening || fail "the stand-in server did not start"

# Every sequence in the table, under each terminal's TERM: its own and the others'.
for term in "${terminals[@]}"; do
  pty_start env -i PATH=/usr/bin:/bin TERM="$term" LANG=C.UTF-8 HOME="$scratch/home" "$console"
  pty_wait_written "Merivault:" || fail "TERM=$term: no prompt"
  sent=$(stat -c %s "$scratch/received" 2>/dev/null || echo 0)
  lines=$(tr -cd '\n' <"$scratch/received" | wc -c)
  while read -r terminal key sequence; do
    name="TERM=$term, $key as $terminal sends it ($(printf '%b' "$sequence" | od -An -c | tr -s ' '))"
    expected="up \n${made[$key]}\n"
    pty_type 'up \r'
    pty_type "abc${before[$key]}$sequence"'X\r'
    lines=$((lines + 2))
    # A key that leaves the editor waiting for more takes every line after it: the next TERM.
    wait_received_lines "$lines" || { fail "$name: no line arrived"; break; }
    got=$(tail -c +$((sent + 1)) "$scratch/received" | od -An -tx1 | tr -d ' \n')
    [ "$got" = "$(printf '%b' "$expected" | od -An -tx1 | tr -d ' \n')" ] ||
      fail "$name: the server received $(tail -c +$((sent + 1)) "$scratch/received" | od -An -c | tr -s ' ')"
    sent=$(stat -c %s "$scratch/received")
  done <"$table"
  pty_type '\r'
  status=$(pty_end)
  [ "$status" = 0 ] || fail "TERM=$term: an empty line ended the program with ${status:-no status}"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "terminal keys: $(wc -l <"$table") sequences under ${#terminals[@]} terminal types passed"
