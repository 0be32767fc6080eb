#!/usr/bin/env bash
# The POSIX program at a terminal in every spelling the C library accepts of the locales it
# treats apart, and a few it refuses: C and POSIX, C.UTF-8, en_US in UTF-8 and in ISO-8859-1
# (made here with localedef, as Debian installs neither), no locale named, an empty LANG, and
# LC_ALL over LC_CTYPE over LANG. What each must give is asked of the C library itself, in the
# same environment: a UTF-8 character set, or none named (C, POSIX, or a name it refuses, where
# C.UTF-8 stands in), is edited; any other is read plainly, byte for byte. Typed at a
# pseudo-terminal: "é", Left, "x", Enter reach the server as "xé" when edited, and as the keys'
# own bytes when read plainly. Usage: terminal_locales_test.sh BUILD_DIR (the native build).
source "$(dirname "$0")/pty_setup.sh" "$1"
mkdir "$scratch/locales"

# Under the names the C library looks for once it has normalized a codeset's spelling.
localedef -i en_US -f UTF-8 "$scratch/locales/en_US.utf8" >/dev/null 2>&1 || fail "en_US.UTF-8 could not be made"
localedef -i en_US -f ISO-8859-1 "$scratch/locales/en_US.iso88591" >/dev/null 2>&1 ||
  fail "en_US.ISO-8859-1 could not be made"

# The spellings: each codeset as people write it, in upper and lower case, with and without its
# hyphens and with an underscore, after C and en_US; and a modifier.
spellings() {
  local base codeset
  echo C
  echo POSIX
  for codeset in UTF-8 ISO-8859-1; do
    for base in C en_US; do
      local bare=${codeset//-/}
      for form in "$codeset" "${codeset,,}" "$bare" "${bare,,}" "${codeset/-/_}"; do
        echo "$base.$form"
      done
    done
  done
  echo en_US.UTF-8@euro
  echo en_US
  echo en_US.latin1
}
# What the C library makes of the environment $@ (NAME=value words; an empty value kept): the
# name and character set it chose, or "refused".
chosen() {
  # Without Python's own coercion of the C locale to C.UTF-8.
  env -i LOCPATH="$scratch/locales" "$@" PYTHONCOERCECLOCALE=0 PYTHONUTF8=0 python3 -c '
import locale
try:
    name = locale.setlocale(locale.LC_CTYPE, "")
    print(name, locale.nl_langinfo(locale.CODESET))
except locale.Error:
    print("refused")'
}

# The environments: each spelling in LANG alone, in LC_CTYPE over a LANG of the other
# character set, and in LC_ALL over both; none named; an empty LANG.
environments=$scratch/environments
{
  for name in $(spellings | sort -u); do
    echo "LANG=$name"
    echo "LANG=en_US.ISO-8859-1 LC_CTYPE=$name"
    echo "LANG=C.UTF-8 LC_CTYPE=$name"
    echo "LANG=en_US.ISO-8859-1 LC_CTYPE=en_US.ISO-8859-1 LC_ALL=$name"
    echo "LANG=C.UTF-8 LC_CTYPE=C.UTF-8 LC_ALL=$name"
  done
  echo ""
  echo "LANG="
  echo "LANG= LC_CTYPE=en_US.ISO-8859-1"
  echo "LC_ALL= LC_CTYPE=en_US.ISO-8859-1 LANG=C.UTF-8"
} >"$environments"

: >"$scratch/received"
"$build/merivault-stand-in" --record "$scratch/received" </dev/null >"$scratch/listening" 2>&1 &
server=$!
wait_listening || fail "the stand-in server did not start"

edited=$(printf 'x\303\251\n' | od -An -tx1 | tr -d ' \n')
plain=$(printf '\303\251\033[Dx\n' | od -An -tx1 | tr -d ' \n')
count=0
while read -r -a words <&3; do
  [ "${#words[@]}" -gt 0 ] || words=()
  read -r choice codeset <<<"$(chosen "${words[@]}")"
  if [ "$choice" = refused ] || [ "$choice" = C ] || [ "$choice" = POSIX ] || [ "$codeset" = UTF-8 ]; then
    expected=$edited way="edited"
  else
    expected=$plain way="read plainly"
  fi
  name="${words[*]:-no locale named} ($choice${codeset:+ $codeset}: $way)"
  sent=$(stat -c %s "$scratch/received")
  lines=$(tr -cd '\n' <"$scratch/received" | wc -c)
  pty_start env -i PATH=/usr/bin:/bin TERM=xterm HOME="$scratch/home" LOCPATH="$scratch/locales" "${words[@]}" "$console"
  pty_wait_written "Merivault:" || fail "$name: no prompt"
  pty_type '\303\251\033[Dx\r'
  wait_received_lines $((lines + 1)) || fail "$name: no line arrived"
  got=$(tail -c +$((sent + 1)) "$scratch/received" | od -An -tx1 | tr -d ' \n')
  [ "$got" = "$expected" ] ||
    fail "$name: the server received $(tail -c +$((sent + 1)) "$scratch/received" | od -An -c | tr -s ' ')"
  pty_type '\r'
  status=$(pty_end)
  [ "$status" = 0 ] || fail "$name: an empty line ended the program with ${status:-no status}"
  count=$((count + 1))
done 3<"$environments"

if [ "$failures" -ne 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "terminal locales: $count environments passed"
