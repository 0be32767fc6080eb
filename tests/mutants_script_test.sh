#!/usr/bin/env bash
# The mutation script on a fixture of two functions (tests/mutants_fixture): the one mutant its
# test lets through is reported with its diff, the mutants that do not build are not counted, a
# run out of time reports what it judged, the equivalent one listed is skipped, a stale entry of
# that list is found, and --since takes only the lines changed. Needs root, as the script does.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
script=$here/../scripts/mutants.sh
# Not in /tmp, which each worker of the script replaces with its own.
fixture=$(mktemp -d -p /var/tmp merivault-mutants-test.XXXXXX)
trap 'rm -rf "$fixture"' EXIT
cp -r "$here/mutants_fixture/." "$fixture"
failed=0
expect() {
  local what=$1 pattern=$2 text=$3
  if grep -q -E -- "$pattern" <<<"$text"; then
    echo "ok: $what"
  else
    echo "FAILED: $what: no line matches '$pattern' in:"
    echo "$text"
    failed=1
  fi
}
refuse() {
  local what=$1 pattern=$2 text=$3
  if grep -q -E -- "$pattern" <<<"$text"; then
    echo "FAILED: $what: a line matches '$pattern' in:"
    echo "$text"
    failed=1
  else
    echo "ok: $what"
  fi
}

status=0
report=$(MUTANTS_ROOT=$fixture MUTANTS_TMPDIR=$fixture "$script" -j 2 --platform posix console/calc.cpp 2>&1) ||
  status=$?
expect "the survivor makes the run fail" "^yes$" "$([ "$status" -eq 1 ] && echo yes)"
expect "the equivalent mutant is skipped" '1 equivalent skipped' "$report"
# Five mutants break the static_assert; of the other five, three are caught, and the two that
# only Positive(0) would tell apart survive.
expect "a mutant that does not build is not counted" \
  '^== posix: 3 of 5 caught \(5 did not build' "$report"
expect "the planted survivor is reported" 'SURVIVED: mutant [0-9]+ \(relational\)' "$report"
expect "with its diff" '^\+bool Positive\(int value\) \{ return value >= 0; \}$' "$report"
expect "and its twin" '^\+bool Positive\(int value\) \{ return value > -1; \}$' "$report"
expect "no other survivor" '^2$' "$(grep -c '^SURVIVED' <<<"$report")"
refuse "the equivalent is not judged" '^\+  if \(value >= most\) \{$' "$report"

# A run out of time begins no mutant more, and reports what it judged as a sample.
status=0
stopped=$(MUTANTS_ROOT=$fixture MUTANTS_TMPDIR=$fixture "$script" -j 2 --minutes 0 --platform posix \
  console/calc.cpp 2>&1) || status=$?
expect "a run out of time judges nothing more" '^mutants: 0 of 10 judged' "$stopped"
expect "and says its verdicts are a sample" 'stopped after 0 min: .* a sample drawn with seed 1' "$stopped"
expect "and is no failure" "^yes$" "$([ "$status" -eq 0 ] && echo yes)"

# Without its entry the equivalent mutant is judged, and survives.
: >"$fixture/scripts/mutants_equivalent.txt"
listed=$(MUTANTS_ROOT=$fixture "$script" --list --platform posix console/calc.cpp)
expect "an emptied list skips nothing" 'relational: if \(value >= most\) \{' "$listed"

# An entry that matches no mutant is a stale one.
echo 'console/calc.cpp | relational | if (value <= most) { | no such mutant' \
  >"$fixture/scripts/mutants_equivalent.txt"
status=0
checked=$(cd "$fixture" && git init -q && git add -A && git -c user.name=t -c user.email=t@t commit -q -m fixture &&
  mkdir -p pipe && MUTANTS_ROOT=$fixture "$script" --check 2>&1) || status=$?
expect "--check fails on a stale entry" "^yes$" "$([ "$status" -ne 0 ] && echo yes)"
expect "--check names the stale entry" 'equivalent console/calc.cpp relational if \(value <= most\) \{ matches no mutant' "$checked"
expect "--check names an operator that applies nowhere" 'the operator flag applies to no line' "$checked"

# --since takes the lines changed since a commit, numbered as they are now.
sed -i 's/^bool Positive/\n&/' "$fixture/console/calc.cpp"
sed -i 's/return value;/return value + 0;/' "$fixture/console/calc.cpp"
since=$(MUTANTS_ROOT=$fixture "$script" --list --since HEAD --platform posix)
expect "--since: the changed line" 'calc.cpp:13 constant: return value \+ 1;' "$since"
refuse "--since: nothing else" 'calc.cpp:(1[0-2]|1[4-9]|[0-9]):' "$since"
exit "$failed"
