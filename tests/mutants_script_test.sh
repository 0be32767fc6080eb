#!/usr/bin/env bash
# The mutation script on a fixture of four functions (tests/mutants_fixture): the one mutant its
# test lets through is reported with its diff, the mutants of the function no test calls are not
# covered and judged by no suite, the mutants that do not build are not counted, a run out of
# time reports what it judged, a mutant's covering tests run at once in a /tmp each and stop at
# the first failure or their own limit, the equivalent one listed is skipped and stays so when its line
# moves and is wrapped anew, a stale entry of that list is found, --since takes only the lines
# changed, a worker whose unmutated suites fail names them and keeps its logs, a kept tree is
# built again where a run before mutated it, a header no source includes is not judged, and each
# operator for the wrong object or a table's row finds its line (console/kinds.cpp, only listed).
# Needs root, as the script does.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
script=$here/../scripts/mutants.sh
# Not in /tmp, which each worker of the script replaces with its own.
fixture=$(mktemp -d -p /var/tmp merivault-mutants-test.XXXXXX)
# Outside the fixture, whose every file is a source of its coverage map.
results=$(mktemp -p /var/tmp merivault-mutants-results.XXXXXX)
trap 'rm -rf "$fixture" "$results"' EXIT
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
# Five mutants break the static_assert; of the other seven, three are caught, the two that only
# Positive(0) would tell apart survive, and so do the two of Next, which no suite executes.
expect "a mutant that does not build is not counted" \
  '^== posix: 3 of 7 caught \(5 did not build' "$report"
expect "the coverage map is made" 'the posix coverage map made in [0-9]+ s: [0-9]+ lines executed by a suite, [1-9]' "$report"
expect "a mutant no suite executes is not covered" \
  '2 of the survivors on lines no suite executes \(not covered\)' "$report"
expect "and shown as such" 'SURVIVED, NOT COVERED: mutant [0-9]+ \(constant\)' "$report"
expect "with its diff" '^\+int Next\(int value\) \{ return value \+ 2; \}$' "$report"
expect "the planted survivor is reported" 'SURVIVED: mutant [0-9]+ \(relational\)' "$report"
expect "with its diff" '^\+bool Positive\(int value\) \{ return value >= 0; \}$' "$report"
expect "and its twin" '^\+bool Positive\(int value\) \{ return value > -1; \}$' "$report"
expect "no other survivor" '^4$' "$(grep -c '^SURVIVED' <<<"$report")"
refuse "the equivalent is not judged" '^\+  if \(value >= most\) \{$' "$report"

# A mutant's covering tests run at once, each with a /tmp of its own (both hold one path in it for
# 3 s), and stop at the first failure (run again alone, as a failure beside others may be theirs);
# one that hangs is stopped at its own limit (3 times what the map measured, and 20 s, once beside
# the other test and once alone), not the whole suites'. Each verdict keeps the seconds of its build
# and suites and how many tests ran.
status=0
MUTANTS_TEST_JOBS=3 MUTANTS_RESULTS=$results MUTANTS_ROOT=$fixture MUTANTS_TMPDIR=$fixture "$script" -j 2 --platform posix \
  console/rest.cpp >/dev/null 2>&1 || status=$?
verdict_of() { awk -F '\t' -v name="$1" '$7 == name { print $1 " " $10 " " $11 }' "$results"; }
survivor=$(verdict_of 'Rest | value < 0 => value <= 0')
expect "the survivor's two tests ran, one of a name with spaces" '^survived [0-9.]+ 2$' "$survivor"
expect "at once, each in its own /tmp" '^yes$' "$(awk '{ if ($(NF - 1) < 5.5) print "yes" }' <<<"$survivor")"
stopped=$(verdict_of 'Rest | if (value < 0) { => if (!(value < 0)) {')
expect "the first failure stops the other test" '^caught by rest_early [0-9.]+ 1$' "$stopped"
expect "at once" '^yes$' "$(awk '{ if ($(NF - 1) < 2.5) print "yes" }' <<<"$stopped")"
hung=$(verdict_of 'Rest | value -= 2 => value = 2')
expect "a mutant that hangs is stopped" '^caught by timed out ' "$hung"
expect "at its test's own limit" '^yes$' "$(awk '{ if ($(NF - 1) < 90) print "yes" }' <<<"$hung")"
expect "the time columns follow the mutant's" '^yes$' "$(awk -F '\t' 'NF != 11 { bad = 1 } END { if (!bad && NR == 15) print "yes" }' \
  "$results")"
again=$(MUTANTS_ROOT=$fixture "$script" --list --platform posix --again "$results" console/rest.cpp)
expect "--again takes such results' survivors" '^6$' "$(grep -c . <<<"$again")"

# A mutant of a line that gcov counts no code on (a table) runs the tests that execute a line
# naming what the line declares: the one test that calls Size, not every suite.
status=0
MUTANTS_RESULTS=$results MUTANTS_ROOT=$fixture MUTANTS_TMPDIR=$fixture "$script" -j 2 --platform posix \
  console/table.cpp >/dev/null 2>&1 || status=$?
expect "a table's mutants are caught by the one test that reads it" '^9$' \
  "$(awk -F '\t' '$1 == "caught by table_test" && $11 == 1' "$results" | wc -l)"

# A run out of time begins no mutant more, and reports what it judged as a sample.
status=0
stopped=$(MUTANTS_ROOT=$fixture MUTANTS_TMPDIR=$fixture "$script" -j 2 --minutes 0 --platform posix \
  console/calc.cpp 2>&1) || status=$?
expect "a run out of time judges nothing more" '^mutants: 0 of 12 judged' "$stopped"
expect "the map of the same sources is made once" 'the posix coverage map of these sources is reused' "$stopped"
expect "and says its verdicts are a sample" 'stopped after 0 min: .* a sample drawn with seed 1' "$stopped"
expect "and is no failure" "^yes$" "$([ "$status" -eq 0 ] && echo yes)"

# The run just made built nothing in the trees kept for the next run, whose objects of the files
# mutated before are still the last mutants': the next run's unmutated build is the program as it is.
kept=$(MUTANTS_ROOT=$fixture MUTANTS_TMPDIR=$fixture "$script" -j 2 --platform posix console/table.cpp 2>&1) || true
refuse "a kept tree is built unmutated after a run that built nothing" 'unmutated posix build fails' "$kept"
expect "and judges its mutants as the first run did" '^== posix: 9 of 12 caught' "$kept"

# A header that no source includes builds nothing again: its mutants are not judged against the
# program as it was, even right after another file's mutant, whose file the build makes again.
unused=$(MUTANTS_ROOT=$fixture MUTANTS_TMPDIR=$fixture "$script" -j 1 --platform posix console/table.cpp \
  console/unused.h 2>&1) || true
expect "a header that no source includes is not judged" \
  '^== posix: 9 of 12 caught \(0 did not build, 2 are in files this platform does not compile' "$unused"

# A worker whose unmutated suites fail names the failed ones and keeps its logs.
status=0
broken=$(MUTANTS_FIXTURE_FAIL=1 MUTANTS_ROOT=$fixture MUTANTS_TMPDIR=$fixture "$script" -j 1 --platform posix \
  console/calc.cpp 2>&1) || status=$?
expect "unmutated suites that fail fail the run" "^yes$" "$([ "$status" -eq 2 ] && echo yes)"
expect "and are named" 'the unmutated posix build fails its suites: calc_test' "$broken"
kept=$(sed -n 's/.*kept in \(.*\)$/\1/p' <<<"$broken")
expect "with their logs kept" "^yes$" "$([ -n "$kept" ] && grep -q calc_test "$kept"/baseline.1.posix.log && echo yes)"

# The equivalent's entry holds when its line moves and is wrapped anew.
sed -i -e 's|^int Clamp|// Moved down a line.\n&|' -e 's|^  if (value > most) {|  if (value\n      > most) {|' \
  "$fixture/console/calc.cpp"
listed=$(MUTANTS_ROOT=$fixture "$script" --list --platform posix console/calc.cpp)
expect "the moved line is still mutated" 'calc.cpp:12 relational: Clamp \| value > most => value >= most' \
  "$(MUTANTS_ROOT=$fixture python3 "$here/../scripts/mutants_list.py" "$fixture" console/calc.cpp |
    awk -F '\t' '{ print $1 ":" $2 " " $3 ": " $4 }')"
refuse "and still skipped as equivalent" 'relational: Clamp \| value > most => value >= most' "$listed"

# Without its entry the equivalent mutant is judged, and survives.
: >"$fixture/scripts/mutants_equivalent.txt"
listed=$(MUTANTS_ROOT=$fixture "$script" --list --platform posix console/calc.cpp)
expect "an emptied list skips nothing" 'relational: Clamp \| value > most => value >= most' "$listed"

# Each operator for the wrong object or a table's row finds its line, and no comment or string.
kinds=$(MUTANTS_ROOT=$fixture "$script" --list --platform posix console/kinds.cpp)
expect "a constant swapped for its sibling" 'sibling: Kinds \| == EINTR \? => == EAGAIN \?' "$kinds"
expect "a poll event for the other" 'sibling: Kinds \| \? POLLIN : => \? POLLOUT :' "$kinds"
expect "a signal for another" 'sibling: ends \| \{ SIGINT , => \{ SIGQUIT ,' "$kinds"
expect "a row of a table on one line removed" 'row: ends \| without: SIGINT,$' "$kinds"
expect "a row of a table laid out a row a line removed" 'row: pairs \| without: \{"b", 2\},$' "$kinds"
expect "a string of a table changed" 'string: pairs \| \{ "a" , => \{ "~a" ,$' "$kinds"
expect "two names passed to a call swapped" 'argument: Kinds \| \( step, other \); => \( other, step \);' "$kinds"
expect "+= made =" 'compound: Kinds \| total \+= step => total = step' "$kinds"
expect "a declared value removed" 'reset: Kinds \| count = 0 ; => count ;' "$kinds"
refuse "no string or comment mutated but the table's" 'kinds.cpp:(2[7-8]):' "$kinds"

# An entry that matches no mutant is a stale one.
echo 'console/calc.cpp | relational | Clamp | value > most => value <= most | no such mutant' \
  >"$fixture/scripts/mutants_equivalent.txt"
status=0
checked=$(cd "$fixture" && git init -q && git add -A && git -c user.name=t -c user.email=t@t commit -q -m fixture &&
  mkdir -p pipe && MUTANTS_ROOT=$fixture "$script" --check 2>&1) || status=$?
expect "--check fails on a stale entry" "^yes$" "$([ "$status" -ne 0 ] && echo yes)"
expect "--check names the stale entry" 'equivalent console/calc.cpp relational Clamp \| value > most => value <= most matches no mutant' "$checked"
expect "--check names an operator that applies nowhere" 'the operator flag applies to no line' "$checked"

# --since takes the lines changed since a commit, numbered as they are now.
sed -i 's/^bool Positive/\n&/' "$fixture/console/calc.cpp"
sed -i 's/return value;/return value + 0;/' "$fixture/console/calc.cpp"
since=$(MUTANTS_ROOT=$fixture "$script" --list --since HEAD --platform posix)
expect "--since: the changed line" 'calc.cpp:15 constant: Clamp \| \+ 0 ; => \+ 1 ;' "$since"
refuse "--since: nothing else" 'calc.cpp:([0-9]|1[0-46-9]|2[0-9]):' "$since"
exit "$failed"
