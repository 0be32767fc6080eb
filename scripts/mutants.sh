#!/usr/bin/env bash
# Plants faults (mutants) in the product's sources one at a time and reports each one that no
# test catches (a survivor) with its diff. The mutants are made by operators over every line of
# console/ and pipe/ (scripts/mutants_list.py lists them): a comparison turned, && and || swapped,
# a condition negated, an integer one off, true and false swapped, a call or a statement removed,
# a flag dropped from an | expression, an early return removed; and for faults of the right
# thing done to the wrong object or one row of a table: a constant swapped for a sibling of its
# kind (POLLIN and POLLOUT, one signal for another, STDIN_FILENO and STDOUT_FILENO, ...), a row
# of a table removed, a string of one changed, two names passed to a call swapped, += made =,
# the value a variable or member is declared with removed. (Debian's archive and the npm
# registry hold no mutation tool for C++.)
#
# A mutant of a file named *_posix* or *_linux* is judged on the POSIX build, one of *_win32* on
# the Windows build under Wine, and one of any other file on both, for each platform's score;
# a file that a platform's build does not compile has no mutants there. Judging runs every suite
# of the platform, those that fail soonest first, and stops at the first failure. A mutant that
# does not build is not counted. Mutants that cannot change what the program does are listed,
# each with its reason, in scripts/mutants_equivalent.txt, and skipped; nothing else is.
#
# Workers (-j, 3 by default) each take a copy of the tree with its own /tmp and begin on one
# platform's mutants, the workers shared among the platforms as the mutants are, going on to the
# other's when those are done. A worker builds a platform and runs its unmutated suites once, as
# its first mutant of it comes; then for each mutant it applies it, rebuilds what it touched, runs
# the suites and puts the file back. Not part of the test command, as a full run takes hours; the
# test command runs --check. Needs root (a private /tmp for each worker, as the suites share the
# fixed socket path).
#
#   scripts/mutants.sh [-j N] [--sample N] [--seed S] [--since REV] [--platform posix|windows]
#                      [--again RESULTS] [--minutes M] [FILE...]
#                          judge mutants; with no choice, all of them, in an order drawn with
#                          the seed, so that a run cut short by --minutes (no mutant is begun
#                          after M minutes) has judged a fair sample. With MUTANTS_RESULTS set,
#                          every verdict is kept in that file; --again takes such a file's
#                          survivors only
#   scripts/mutants.sh --list [the same choices]  only lists them
#   scripts/mutants.sh --check                    each operator still applies somewhere, and
#                                                 each equivalent still names a mutant
set -euo pipefail
# Read whole before anything runs, so that a run that takes hours outlives edits to this file.
{
root=$(cd "${MUTANTS_ROOT:-$(dirname "$0")/..}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
cd "$root"
# The generator needs Python (Debian's python3).
command -v python3 >/dev/null || { source "$here/install-deps.sh" && install_missing python3; }
equivalents=scripts/mutants_equivalent.txt
operators=(relational logical negate constant boolean call statement flag return sibling row string argument compound reset)

jobs=3
sample=0
seed=1
since=""
again=""
minutes=""
platforms=(posix windows)
mode=run
files=()
while [ $# -gt 0 ]; do
  case $1 in
  -j) jobs=$2; shift 2 ;;
  --sample) sample=$2; shift 2 ;;
  --seed) seed=$2; shift 2 ;;
  --since) since=$2; shift 2 ;;
  --platform) platforms=("$2"); shift 2 ;;
  --again) again=$2; shift 2 ;;
  --minutes) minutes=$2; shift 2 ;;
  --list) mode=list; shift ;;
  --check) mode=check; shift ;;
  --worker) mode=worker; shift ;;
  --map) mode=map; shift ;;
  -*) echo "mutants.sh: unknown option $1" >&2; exit 2 ;;
  *) files+=("$1"); shift ;;
  esac
done

platform_of_file() {
  case $1 in
  *_posix* | *_linux*) echo posix ;;
  *_win32*) echo windows ;;
  *) echo posix windows ;;
  esac
}
preset_of() { [ "$1" = posix ] && echo native || echo windows; }

# The equivalent mutants: "FILE | OPERATOR | WHERE | CHANGE | why", one a line (the list says how
# a mutant is keyed).
equivalent_keys() {
  [ -f "$equivalents" ] || return 0
  { grep -v -e '^#' -e '^\s*$' "$equivalents" || true; } | awk -F ' [|] ' '{
    line = $3; for (i = 4; i < NF; ++i) line = line " | " $i; print $1 "\t" $2 "\t" line }'
}

# Every mutant of the chosen files and lines: FILE, LINE, OPERATOR, NAME, the new line.
list_all() {
  local chosen=("${files[@]}")
  if [ ${#chosen[@]} -eq 0 ]; then
    mapfile -t chosen < <(git ls-files console pipe | grep -E '\.(cpp|h)$')
  fi
  local lines=()
  if [ -n "$since" ]; then
    # Only the lines that a diff against REV adds or changes, numbered as in the tree now.
    local file
    for file in "${chosen[@]}"; do
      local numbers
      numbers=$(git diff -U0 "$since" -- "$file" | sed -n 's/^@@ -[0-9,]* +\([0-9]*\)\(,\([0-9]*\)\)\? @@.*/\1 \3/p' |
        awk '{ n = ($2 == "") ? 1 : $2; for (i = 0; i < n; ++i) printf "%d,", $1 + i }')
      lines+=(--lines "$file:$numbers")
    done
  fi
  python3 "$here/mutants_list.py" "$root" "${lines[@]}" "${chosen[@]}"
}

if [ "$mode" = check ]; then
  all=$(list_all)
  failed=0
  for operator in "${operators[@]}"; do
    count=$(cut -f3 <<<"$all" | grep -c -x "$operator" || true)
    if [ "$count" -eq 0 ]; then
      echo "mutants: the operator $operator applies to no line"
      failed=1
    fi
  done
  keys=$(cut -f1,3,4 <<<"$all")
  while IFS= read -r key; do
    if ! grep -q -x -F -- "$key" <<<"$keys"; then
      echo "mutants: the equivalent $(tr '\t' ' ' <<<"$key") matches no mutant"
      failed=1
    fi
  done < <(equivalent_keys)
  [ "$failed" -eq 0 ] && echo "mutants: $(wc -l <<<"$all") mutants; every operator applies; every equivalent matches"
  exit "$failed"
fi

# The mutants to judge, one job a platform: ID, PLATFORM, FILE, LINE, OPERATOR, NAME, the new
# line.
make_jobs() {
  local keys
  keys=$(equivalent_keys)
  list_all | awk -F '\t' -v OFS='\t' '{ print NR, $0 }' |
    while IFS=$'\t' read -r id file line operator name replacement; do
      if [ -n "$keys" ] && grep -q -x -F -- "$file"$'\t'"$operator"$'\t'"$name" <<<"$keys"; then
        echo "equivalent $id" >&3
        continue
      fi
      for platform in $(platform_of_file "$file"); do
        [[ " ${platforms[*]} " == *" $platform "* ]] || continue
        printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$id" "$platform" "$file" "$line" "$operator" "$name" "$replacement"
      done
    done
}

# Shows one mutant as a diff of its line.
show_mutant() {
  local file=$1 line=$2 replacement=$3
  echo "--- $file:$line"
  echo "-$(sed -n "${line}p" "$file")"
  echo "+$replacement"
}

# The suites of a platform in the order that fails soonest: the unit suites, then the whole
# program, then the slow ones that run it many times.
stages() {
  echo 'Pipe|WideLine|VisibleText|FineTimer|product_calls'
  echo 'ConsoleTest|ConsoleFaultTest|Output|CutWrite'
  echo 'TerminalTest|TypedConsoleTest|NodeServerTest|Footprint'
  echo 'ConsolePropertyTest'
}

# Runs the suites of `preset` in the current tree; 0 when all pass, else 1, with the failed
# test's name in "$log". A stage that runs past its limit (a mutant that hangs the program) fails.
judge() {
  local preset=$1 log=$2 limit=$3
  if [ "$preset" = native ]; then
    # On POSIX each test in the same order, a few at a time (run_covering).
    local tests=()
    mapfile -t tests < <(in_stages "$preset")
    [ ${#tests[@]} -gt 0 ] || return 1
    run_covering posix "$preset" "$log" "$limit" "$MUTANTS_TEST_JOBS" "${tests[@]}"
    return
  fi
  : >"$log"
  local stage covered=""
  while read -r stage; do
    covered="$covered|$stage"
    if ! run_bounded "$limit" ctest --preset "$preset" --stop-on-failure --no-tests=ignore -R "$stage" >>"$log" 2>&1; then
      return 1
    fi
  done < <(stages)
  # Anything not in a stage runs last, so that a new suite is never left out.
  run_bounded "$limit" ctest --preset "$preset" --stop-on-failure -E "${covered#|}" --no-tests=ignore >>"$log" 2>&1
}

# The names of the tests of `preset`, one a line, stage by stage (stages), then the rest.
in_stages() {
  local all stage chosen
  all=$(ctest --preset "$1" -N 2>/dev/null | sed -n 's/^ *Test *#[0-9]*: //p')
  while read -r stage; do
    chosen=$(grep -E -- "$stage" <<<"$all" || true)
    [ -z "$chosen" ] || echo "$chosen"
    all=$(grep -v -E -- "$stage" <<<"$all" || true)
  done < <(stages)
  [ -z "$all" ] || echo "$all"
}

# Runs a command in a process group of its own and kills the whole group after `limit` seconds.
run_bounded() {
  local limit=$1
  shift
  setsid "$@" &
  local pid=$! waited=0
  running_group=$pid
  while kill -0 "$pid" 2>/dev/null; do
    if [ "$waited" -ge "$((limit * 5))" ]; then
      kill -KILL -- "-$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
      echo "timed out after $limit s" >>"$log"
      return 1
    fi
    sleep 0.2
    waited=$((waited + 1))
  done
  wait "$pid"
}

# The gcov that reads what a platform's compiler wrote, or nothing where there is none.
gcov_of() {
  if [ "$1" = posix ]; then
    command -v gcov || true
  else
    command -v x86_64-w64-mingw32-gcov || true
  fi
}

# A test's name as a regular expression that matches it alone.
exactly() { sed 's/[][\\.*^$+?(){}|]/\\&/g' <<<"$1"; }

# The coverage map of one platform, inside a mount namespace of its own: a --coverage build of
# the tree made once, each test run alone from no counts, and the product lines that it executed
# read with gcov (scripts/mutants_coverage.py). A process that a signal ends writes no counts, so
# on POSIX the build's raise first writes them (the handlers end the program by raising their
# signal again). Written to MUTANTS_MAP_OUT when whole.
map_maker() {
  mount -t tmpfs tmpfs /tmp
  local platform=$MUTANTS_MAP_PLATFORM copy=$MUTANTS_MAP_TREE out=$MUTANTS_MAP_OUT
  local preset gcov
  preset=$(preset_of "$platform")
  gcov=$(gcov_of "$platform")
  log=$out.log
  mkdir -p "$copy"
  tar -C "$MUTANTS_WORKDIR/pristine" -cf - . | tar -C "$copy" -xf -
  cd "$copy"
  local linking=()
  if [ "$platform" = posix ]; then
    mkdir -p build
    # Counts written are set to none, so that a process that a stop and a continue let go on
    # writes what follows too.
    printf '%s\n' 'void __gcov_dump(void);' 'void __gcov_reset(void);' 'int __real_raise(int);' \
      'int __wrap_raise(int signal) { __gcov_dump(); __gcov_reset(); return __real_raise(signal); }' \
      >build/raise_dump.c
    cc -c -o build/raise_dump.o build/raise_dump.c
    linking=("-DCMAKE_EXE_LINKER_FLAGS=--coverage -Wl,--wrap=raise $copy/build/raise_dump.o")
  fi
  {
    # Unoptimised, so that each line's code is counted on that line: at -O2 much of it is merged
    # into its neighbours' and the line would run every suite.
    cmake --preset "$preset" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS=--coverage -DCMAKE_C_FLAGS=--coverage \
      "${linking[@]}" &&
      cmake --build --preset "$preset" -j "$MUTANTS_BUILD_JOBS"
  } >"$log" 2>&1 || return 1
  if [ "$platform" = windows ]; then
    # shellcheck source=scripts/wine.sh
    source scripts/wine.sh
    wine_up
    trap wine_down EXIT
  fi
  running_group=""
  trap '[ -z "$running_group" ] || kill -KILL -- "-$running_group" 2>/dev/null; exit 1' INT TERM
  local tests=() test started took
  mapfile -t tests < <(ctest --preset "$preset" -N 2>>"$log" | sed -n 's/^ *Test *#[0-9]*: //p')
  [ ${#tests[@]} -gt 0 ] || return 1
  : >"$out.raw"
  for test in "${tests[@]}"; do
    find "build/$preset" -name '*.gcda' -delete
    started=$(date +%s%N)
    run_bounded 600 ctest --preset "$preset" -R "^$(exactly "$test")\$" >>"$log" 2>&1 ||
      echo "mutants: the map's run of $test failed" >>"$log"
    took=$((($(date +%s%N) - started) / 1000000))
    python3 "$here/mutants_coverage.py" lines "$gcov" "build/$preset" |
      awk -v OFS='\t' -v test="$test" -v took="$took" '{ print test, took, $0 }' >>"$out.raw"
  done
  python3 "$here/mutants_coverage.py" merge "$out.raw" >"$out.part"
  # No line of the product counted: gcov read nothing, and the map would say nothing is covered.
  [ -s "$out.part" ] || return 1
  # Each test's milliseconds, for its limit when a mutant runs it.
  python3 "$here/mutants_coverage.py" times "$out.raw" >"$out.times"
  mv "$out.part" "$out"
}

if [ "$mode" = map ]; then
  map_maker || { touch "$MUTANTS_MAP_OUT.none"; exit 1; }
  exit
fi

# Judges the built mutant in the current tree by the map: the suites that execute its line,
# quickest first, until one fails; none, and the verdict "not covered", when no suite executes
# it; for a line the map does not hold (gcov counts no code on it: a declaration, a table's row),
# the tests that execute a line naming what it declares or the function it is in (readers_of);
# every suite (judge) where none does or the platform has no map. Sets `verdict`.
judge_mapped() {
  local platform=$1 preset=$2 file=$3 line=$4 log=$5 limit=$6 where=$7
  local key="$platform:$file:$line"
  local readers=()
  [ -z "${mapped[$platform]:-}" ] || [[ -v covering[$key] ]] || readers_of "$platform" "$file" "$line" "$where"
  if [ -z "${mapped[$platform]:-}" ] || { [[ ! -v covering[$key] ]] && [ ${#readers[@]} -eq 0 ]; }; then
    judge "$preset" "$log" "$limit" && verdict=survived || verdict=caught
  elif [[ ! -v covering[$key] ]]; then
    local at_once=$MUTANTS_TEST_JOBS
    [ "$platform" = posix ] || at_once=1
    run_covering "$platform" "$preset" "$log" "$limit" "$at_once" "${readers[@]}" && verdict=survived || verdict=caught
  elif [ -z "${covering[$key]}" ]; then
    verdict="not covered"
  else
    # The Windows suites share one Wine server, and so one namespace of pipes: one at a time.
    local at_once=$MUTANTS_TEST_JOBS
    [ "$platform" = posix ] || at_once=1
    local tests=()
    IFS=$'\t' read -r -a tests <<<"${covering[$key]}"
    run_covering "$platform" "$preset" "$log" "$limit" "$at_once" "${tests[@]}" && verdict=survived || verdict=caught
  fi
}

# The tests that execute a line naming `where` (the function that holds the mutant, or the name
# its line declares), quickest first, in `readers`: no test that none of them execute can see a
# change to a line that gcov counts no code on (a declaration, a table's row, a constant). None
# where no such line is executed, for the caller to run every suite.
readers_of() {
  local platform=$1 file=$2 line=$3 name=${4##*::}
  local -A union=()
  local use_file use_line test tests
  [ -n "$name" ] || return 0
  while IFS=: read -r use_file use_line _; do
    [ "$use_file:$use_line" != "$file:$line" ] || continue
    [ -n "${covering[$platform:$use_file:$use_line]:-}" ] || continue
    IFS=$'\t' read -r -a tests <<<"${covering[$platform:$use_file:$use_line]}"
    for test in "${tests[@]}"; do
      union[$test]=1
    done
  done < <(grep -r -n -w -F --include='*.cpp' --include='*.h' -- "$name" console pipe || true)
  [ ${#union[@]} -gt 0 ] || return 0
  mapfile -t readers < <(for test in "${!union[@]}"; do
    printf '%s\t%s\n' "${took[$platform:$test]:-0}" "$test"
  done | sort -n -k1,1 | cut -f2-)
}

# Runs the named tests of `preset`, up to `at_once` at a time, each in a mount namespace with a
# /tmp of its own (the suites share a fixed path in it), in the order given; 1 at the first that
# fails or runs past its limit, else 0. A test's limit is three times what the map measured it
# take, and 20 s, so that a mutant that hangs costs seconds; the whole `limit` where the map has
# no time for it. A test that fails beside others is run again alone, the others stopped and run
# after it, and fails the run only if it fails so too: a few suites fail under the load of their
# neighbours, which is no mutant's doing. Each test's log is put in "$log" as it ends.
run_covering() {
  local platform=$1 preset=$2 log=$3 whole=$4 at_once=$5
  shift 5
  local pending=("$@") test pid status failed=0 n=0 alone=""
  local -A began=() bound=() name=() index=()
  : >"$log"
  # The rediscovery of a rebuilt GoogleTest program happens once, before the tests that read it.
  ctest --preset "$preset" -N >/dev/null 2>&1 || true
  while true; do
    # A test run again alone has none beside it.
    while [ "$failed" -eq 0 ] && [ "${#began[@]}" -lt "$at_once" ] && [ ${#pending[@]} -gt 0 ] &&
      { [ -z "$alone" ] || [ "${#began[@]}" -eq 0 ]; }; do
      test=${pending[0]}
      pending=("${pending[@]:1}")
      n=$((n + 1))
      # The worker's own /tmp is a private mount, so a tmpfs over it here is this test's alone;
      # the root's propagation is left as it is, which a chroot does not let be changed.
      setsid unshare -m --propagation unchanged sh -c 'mount --make-private /tmp && mount -t tmpfs tmpfs /tmp && exec "$@"' run \
        ctest --preset "$preset" -R "^$(exactly "$test")\$" >"$log.$n" 2>&1 &
      pid=$!
      began[$pid]=$SECONDS
      name[$pid]=$test
      index[$pid]=$n
      bound[$pid]=$whole
      [ -z "${took[$platform:$test]:-}" ] || bound[$pid]=$((took[$platform:$test] * 3 / 1000 + 20))
    done
    [ "${#began[@]}" -gt 0 ] || break
    sleep 0.1
    for pid in "${!began[@]}"; do
      [[ -v began[$pid] ]] || continue
      status=0
      if ! kill -0 "$pid" 2>/dev/null; then
        wait "$pid" || status=$?
      elif [ "$((SECONDS - began[$pid]))" -ge "${bound[$pid]}" ]; then
        kill -KILL -- "-$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
        echo "timed out after ${bound[$pid]} s" >>"$log.${index[$pid]}"
        status=124
      else
        continue
      fi
      if [ "$status" -ne 0 ] && [ "${#began[@]}" -gt 1 -o "$alone" != "${name[$pid]}" ] && [ "$at_once" -gt 1 ]; then
        # Beside others: stop them, and run it again alone first, then them.
        local other
        for other in "${!began[@]}"; do
          [ "$other" != "$pid" ] || continue
          kill -KILL -- "-$other" 2>/dev/null || true
          wait "$other" 2>/dev/null || true
          pending=("${name[$other]}" "${pending[@]}")
          rm -f "$log.${index[$other]}"
          unset "began[$other]" "bound[$other]" "name[$other]" "index[$other]"
        done
        pending=("${name[$pid]}" "${pending[@]}")
        alone=${name[$pid]}
        echo "mutants: ${name[$pid]} failed beside other tests: run again alone" >>"$log"
      else
        cat "$log.${index[$pid]}" >>"$log"
        [ "$status" -eq 0 ] || failed=1
        [ "$alone" != "${name[$pid]}" ] || alone=""
      fi
      rm -f "$log.${index[$pid]}"
      unset "began[$pid]" "bound[$pid]" "name[$pid]" "index[$pid]"
    done
    if [ "$failed" -ne 0 ]; then
      for pid in "${!began[@]}"; do
        kill -KILL -- "-$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
        rm -f "$log.${index[$pid]}"
      done
      break
    fi
  done
  return "$failed"
}

# Seconds since a time of `date +%s%N`, to a tenth.
seconds_since() { awk -v a="$1" -v b="$(date +%s%N)" 'BEGIN { printf "%.1f", (b - a) / 1e9 }'; }

# How many tests a judgement's log shows run (ctest's line for each test that ended).
tests_run() { grep -c -E '^ *[0-9]+/[0-9]+ Test +#[0-9]+: ' "$1" 2>/dev/null || true; }

# The failed tests that a ctest log names, apart by spaces.
failed_tests() {
  { sed -n -E -e 's/.*Test +#[0-9]+: ([^ ]+) .*\*\*\*.*/\1/p' -e 's/.*Test +#[0-9]+: ([^ ]+) .*(Failed|Timeout).*/\1/p' "$1" || true; } |
    sort -u | tr '\n' ' '
}

# A worker's build of `platform` (its preset, $preset) and the unmutated suites on it, which must
# pass, or no verdict of this worker on the platform would mean anything; sets its limit.
checked() {
  local platform=$1
  preset=$(preset_of "$platform")
  # Linked by lld, which links a mutant's programs in about two thirds of the time (gcc takes
  # -fuse-ld from the flags it links with, and ignores it where it only compiles). The
  # unmutated suites below are run on this build too.
  cmake --preset "$preset" -DCMAKE_CXX_FLAGS=-fuse-ld=lld >"$workdir/build.$number.$platform.log" 2>&1
  cmake --build --preset "$preset" -j "$MUTANTS_BUILD_JOBS" >>"$workdir/build.$number.$platform.log" 2>&1 &&
    rm -f "$copy.mutated.$platform"
  if [ "$platform" = windows ]; then
    # shellcheck source=scripts/wine.sh
    source scripts/wine.sh
    wine_up
    trap wine_down EXIT
  fi
  # The unmutated tree must pass, or no verdict of this worker would mean anything.
  local started=$SECONDS
  if ! judge "$preset" "$workdir/baseline.$number.$platform.log" 3600; then
    echo "worker $number: the unmutated $platform build fails its suites:" \
      "$(failed_tests "$workdir/baseline.$number.$platform.log")" >&2
    touch "$workdir/keep"
    return 1
  fi
  limit[$platform]=$(((SECONDS - started) * 3 + 120))
}

# The platform's map, once made (scripts/mutants.sh --map, started beside the workers), into the
# worker's `covering`, `mapped` and `took`.
map_read() {
  local platform=$1 file line tests test milliseconds
  while [ ! -f "$workdir/map.$platform" ] && [ ! -f "$workdir/map.$platform.none" ]; do
    sleep 1
  done
  [ -f "$workdir/map.$platform" ] || return 0
  mapped[$platform]=1
  while IFS=$'\t' read -r file line tests; do
    covering["$platform:$file:$line"]=$tests
  done <"$workdir/map.$platform"
  [ -f "$workdir/map.$platform.times" ] || return 0
  while IFS=$'\t' read -r test milliseconds; do
    took["$platform:$test"]=$milliseconds
  done <"$workdir/map.$platform.times"
}

# One worker, inside its own mount namespace: WORKDIR holds the queue and results, the copy is
# WORKDIR/tree.N, or the cache's (MUTANTS_CACHE) tree.N, whose build a run before left.
worker() {
  local workdir=$MUTANTS_WORKDIR number=$MUTANTS_WORKER
  mount -t tmpfs tmpfs /tmp
  local copy=$workdir/tree.$number
  [ -z "$MUTANTS_CACHE" ] || copy=$MUTANTS_CACHE/tree.$number
  mkdir -p "$copy"
  # Over the tree a run before left, each file with its time: only what changed since is built
  # again. A file a mutant was put in is made newer than its objects, which the mutant's are; a
  # platform's list goes only once that platform is built again, for a run may build one alone.
  tar -C "$workdir/pristine" -cf - . | tar -C "$copy" -xf -
  cd "$copy"
  local list file
  for list in "$copy".mutated.*; do
    [ ! -f "$list" ] || while read -r file; do [ ! -f "$file" ] || touch "$file"; done <"$list"
  done
  # Stopped, a worker takes its suites and Wine with it.
  running_group=""
  trap '[ -z "$running_group" ] || kill -KILL -- "-$running_group" 2>/dev/null; exit 1' INT TERM
  local -A limit=() took=()
  local platform preset
  local -A covering=() mapped=()
  # Its own platform's queue first (MUTANTS_WORKER_PLATFORMS), then the other's once that one is
  # empty, so that a worker builds and checks a second platform only where there is work for it.
  for platform in $MUTANTS_WORKER_PLATFORMS; do
    preset=$(preset_of "$platform")
    while true; do
      if [ -f "$workdir/deadline" ] && [ "$(date +%s)" -ge "$(cat "$workdir/deadline")" ]; then
        break
      fi
      if [ -z "${limit[$platform]:-}" ]; then
        # The platform's build, its unmutated suites and its map, once, while it has mutants left,
        # before one is taken; then the deadline again, which these may have passed.
        [ "$(cat "$workdir/next.$platform")" -lt "$(wc -l <"$workdir/queue.$platform")" ] || break
        checked "$platform" || return 1
        map_read "$platform"
        continue
      fi
      local job
      job=$(flock "$workdir/queue.lock" bash -c '
        next=$(($(cat "$1/next.$2") + 1)); echo "$next" >"$1/next.$2"; sed -n "${next}p" "$1/queue.$2"' _ "$workdir" "$platform")
      [ -n "$job" ] || break
      local id file line operator name replacement
      IFS=$'\t' read -r id _ file line operator name replacement <<<"$job"
      local result=$workdir/results/$id.$platform
      # The replacement in place of the line, with a fresh time, so that make rebuilds it.
      text=$replacement awk -v n="$line" 'NR == n { print ENVIRON["text"]; next } { print }' \
        "$workdir/pristine/$file" >"$file"
      echo "$file" >>"$copy.mutated.$platform"
      local verdict began built=0 suites=0 ran=0
      began=$(date +%s%N)
      if [[ $file == *.cpp ]] && ! grep -q -F "/$file\"" "build/$preset/compile_commands.json"; then
        verdict=uncompiled
      elif [[ $file != *.cpp ]] && ! grep -r -q -F --include='*.d' "/$file" "build/$preset"; then
        # A header that no source of the platform includes, as the compiler's dependency files
        # of the build say (x.o.d, or x.obj.d from mingw): the suites would judge the program as
        # it was.
        verdict=uncompiled
      elif ! cmake --build --preset "$preset" -j "$MUTANTS_BUILD_JOBS" >"$result.build" 2>&1; then
        verdict=unbuilt
        built=$(seconds_since "$began")
      else
        built=$(seconds_since "$began")
        began=$(date +%s%N)
        judge_mapped "$platform" "$preset" "$file" "$line" "$result.log" "${limit[$platform]}" "${name%% | *}"
        suites=$(seconds_since "$began")
        ran=$(tests_run "$result.log")
        if [ "$verdict" = caught ]; then
          local by
          by=$(sed -n -E -e 's/.*Test +#[0-9]+: ([^ ]+) .*\*\*\*.*/\1/p' -e 's/^(timed out).*/\1/p' "$result.log" | head -n 1)
          # A failure that names no test (a name in the map that matches none) caught nothing.
          if [ -n "$by" ]; then
            verdict="caught by $by"
          else
            verdict=unjudged
          fi
        fi
      fi
      # What a suite left running (a mutant that spins, in a session of its own) must not take
      # the cores of the judgements after it.
      pkill -KILL -f "$copy/build/" 2>/dev/null || true
      cp "$workdir/pristine/$file" "$file"
      # Where the judgement's time went: the build, the suites, and how many tests they ran.
      printf '%s\t%s\t%s\t%s\t%s\n' "$verdict" "$job" "$built" "$suites" "$ran" >"$result"
      rm -f "$result.build"
    done
  done
}

if [ "$mode" = worker ]; then
  worker
  exit
fi

jobs_file=$(mktemp)
trap 'rm -f "$jobs_file"' EXIT
make_jobs 3>"$jobs_file.equivalent" >"$jobs_file"
skipped=$(wc -l <"$jobs_file.equivalent")
rm -f "$jobs_file.equivalent"
if [ "$sample" -gt 0 ]; then
  # A seeded sample of mutants (both platforms' jobs of a mutant go together).
  ids=$(cut -f1 "$jobs_file" | sort -u -n | python3 -c '
import random, sys
ids = sys.stdin.read().split()
chosen = random.Random(int(sys.argv[1])).sample(ids, min(int(sys.argv[2]), len(ids)))
print("\n".join(sorted(chosen, key=int)))' "$seed" "$sample")
  awk -F '\t' 'NR == FNR { keep[$1] = 1; next } $1 in keep' <(echo "$ids") "$jobs_file" >"$jobs_file.sample"
  mv "$jobs_file.sample" "$jobs_file"
fi
# In an order drawn with the seed, so that the mutants judged before a time limit are a fair
# sample of all (a platform's two jobs of a mutant stay apart, as each is scored alone).
python3 -c '
import random, sys
lines = open(sys.argv[2]).readlines()
random.Random(int(sys.argv[1])).shuffle(lines)
sys.stdout.writelines(lines)' "$seed" "$jobs_file" >"$jobs_file.order"
mv "$jobs_file.order" "$jobs_file"
if [ -n "$again" ]; then
  # The survivors of an earlier run (its MUTANTS_RESULTS), found by name, as lines may move.
  awk -F '\t' -v OFS='\t' 'NR == FNR { if ($1 == "survived" || $1 == "not covered") keep[$3 OFS $4 OFS $6 OFS $7] = 1; next }
    ($2 OFS $3 OFS $5 OFS $6) in keep' "$again" "$jobs_file" >"$jobs_file.again"
  mv "$jobs_file.again" "$jobs_file"
fi
if [ "$mode" = list ]; then
  sort -t $'\t' -k1,1n -k2,2 "$jobs_file" | while IFS=$'\t' read -r id platform file line operator name _; do
    printf '%s %s %s:%s %s: %s\n' "$id" "$platform" "$file" "$line" "$operator" "$name"
  done
  exit 0
fi
# The suites need what the test command installs.
source "$here/install-deps.sh"
install_mutants_deps || exit 2
total=$(wc -l <"$jobs_file")
echo "mutants: $total to judge ($(cut -f1 "$jobs_file" | sort -u | wc -l) mutants), $skipped equivalent skipped, $jobs workers"

# Not in /tmp, which each worker replaces with its own.
workdir=$(mktemp -d -p "${MUTANTS_TMPDIR:-/var/tmp}" merivault-mutants.XXXXXX)
case $workdir in /tmp/*)
  echo "mutants.sh: MUTANTS_TMPDIR must not be in /tmp" >&2
  exit 2
  ;;
esac
trap 'rm -f "$jobs_file"; rm -rf "$workdir"' EXIT
mkdir -p "$workdir/pristine" "$workdir/results"
tar -C "$root" --exclude=./build --exclude=./artifacts --exclude=./.git --exclude='./merivault-mutants*' -cf - . | tar -C "$workdir/pristine" -xf -
cp "$jobs_file" "$workdir/queue"
# A queue a platform, each in the seeded order.
queued=()
for platform in "${platforms[@]}"; do
  awk -F '\t' -v p="$platform" '$2 == p' "$jobs_file" >"$workdir/queue.$platform"
  echo 0 >"$workdir/next.$platform"
  [ ! -s "$workdir/queue.$platform" ] || queued+=("$platform")
done
[ -z "$minutes" ] || echo $(($(date +%s) + minutes * 60)) >"$workdir/deadline"
# Runs "$@" in a mount namespace of its own, whose /tmp the worker may replace unseen outside.
# Where the root is no mount point (a chroot, as a freshly installed Debian is tried in), the
# whole tree cannot be made private; /tmp alone then is, when it is a mount point of its own.
# In place of the shell that calls it (one started with &), so that a signal sent to its process
# reaches the worker.
isolated() {
  if unshare -m --propagation private true 2>/dev/null; then
    exec unshare -m --propagation private "$@"
  elif mountpoint -q /tmp; then
    exec unshare -m --propagation unchanged sh -c 'mount --make-private /tmp && exec "$@"' isolated "$@"
  else
    echo "mutants.sh: no mount namespace of its own can be made here for a worker's /tmp" >&2
    return 2
  fi
}
# The builds a run leaves, kept for the next of the same tree (MUTANTS_CACHE): the workers'
# trees and each platform's coverage map, by the hash of the sources it was made of. A run that
# finds the cache taken works in fresh trees.
cache=${MUTANTS_CACHE:-${MUTANTS_TMPDIR:-/var/tmp}/merivault-mutants-cache}/$(sha1sum <<<"$root" | cut -c1-12)
mkdir -p "$cache"
# Held by this process alone: what a worker leaves running (a terminal's server) must not keep
# it from the next run.
exec 8>"$cache/lock"
if ! flock -n 8; then
  echo "mutants: another run holds $cache; building in fresh trees"
  cache=""
fi
# The cores, shared among the workers' builds twice over, as a worker builds only between its
# tests, which mostly wait.
cores=$(nproc)
build_jobs=$(((2 * cores + jobs - 1) / jobs))
[ "$build_jobs" -le "$cores" ] || build_jobs=$cores
# One at a time unless asked: the line screen's suites fail beside others under load.
test_jobs=${MUTANTS_TEST_JOBS:-1}
started=$SECONDS
# The sources the map is made of: all but this script's own files and the documents, whose edits
# leave a map as true as it was (after a change to how a map is made, remove the cache).
hash=$(cd "$workdir/pristine" && find . -type f ! -path './scripts/mutants*' ! -name '*.md' -print0 | sort -z |
  xargs -0 sha1sum | sha1sum | cut -c1-16)
pids=()
map_pids=()
for platform in $(cut -f2 "$workdir/queue" | sort -u); do
  # (Named apart from the maps of before their names were kept apart by tabs.)
  kept=${cache:+$cache/covering.$platform.$hash}
  if [ -z "$(gcov_of "$platform")" ]; then
    echo "mutants: no gcov for $platform here: its mutants run every suite, in the order that fails soonest"
    touch "$workdir/map.$platform.none"
  elif [ -n "$kept" ] && [ -f "$kept" ]; then
    echo "mutants: the $platform coverage map of these sources is reused"
    [ ! -f "$kept.times" ] || cp "$kept.times" "$workdir/map.$platform.times"
    cp "$kept" "$workdir/map.$platform"
  else
    (
      MUTANTS_WORKDIR=$workdir MUTANTS_MAP_PLATFORM=$platform MUTANTS_BUILD_JOBS=$build_jobs \
        MUTANTS_MAP_TREE=${cache:-$workdir}/coverage.$platform MUTANTS_MAP_OUT=$workdir/map.$platform \
        isolated "$here/mutants.sh" --map 8>&- &
      map_pid=$!
      trap 'kill -TERM "$map_pid" 2>/dev/null' TERM
      wait "$map_pid" || true
      if [ -f "$workdir/map.$platform" ]; then
        echo "mutants: the $platform coverage map made in $((SECONDS - started)) s:" \
          "$(cut -f3 "$workdir/map.$platform" | grep -c . || true) lines executed by a suite," \
          "$(cut -f3 "$workdir/map.$platform" | grep -c -x '' || true) by none"
        [ -z "$kept" ] || { cp "$workdir/map.$platform.times" "$kept.times" && cp "$workdir/map.$platform" "$kept"; }
      else
        echo "mutants: the $platform coverage map could not be made ($workdir/map.$platform.log):" \
          "its mutants run every suite" >&2
        touch "$workdir/keep" "$workdir/map.$platform.none"
      fi
    ) &
    map_pids+=($!)
  fi
done
# The workers shared among the platforms as their mutants are: a worker begins on its own
# platform's and goes on to the other's when that queue is done.
posix_jobs=0
[ ! -f "$workdir/queue.posix" ] || posix_jobs=$(wc -l <"$workdir/queue.posix")
posix_workers=0
[ ${#queued[@]} -lt 2 ] || posix_workers=$(((jobs * posix_jobs + total / 2) / total))
[ ${#queued[@]} -lt 2 ] || [ "$posix_workers" -ge 1 ] || posix_workers=1
# Both platforms begun at once where there are two workers or more; one alone begins on POSIX's.
[ ${#queued[@]} -lt 2 ] || [ "$jobs" -lt 2 ] || [ "$posix_workers" -lt "$jobs" ] || posix_workers=$((jobs - 1))
for number in $(seq 1 "$jobs"); do
  order="${queued[*]}"
  if [ ${#queued[@]} -eq 2 ] && [ "$number" -gt "$posix_workers" ]; then
    order="${queued[1]} ${queued[0]}"
  fi
  MUTANTS_WORKDIR=$workdir MUTANTS_WORKER=$number MUTANTS_BUILD_JOBS=$build_jobs MUTANTS_CACHE=$cache \
    MUTANTS_TEST_JOBS=$test_jobs MUTANTS_WORKER_PLATFORMS=$order \
    isolated "$here/mutants.sh" --worker 8>&- &
  pids+=($!)
done
pids+=("${map_pids[@]}")
trap 'kill -TERM "${pids[@]}" 2>/dev/null; wait; rm -f "$jobs_file"; rm -rf "$workdir"; exit 130' INT TERM
failed=0
for pid in "${pids[@]}"; do
  wait "$pid" || failed=1
done
elapsed=$((SECONDS - started))
if [ -f "$workdir/keep" ]; then
  # What failed unmutated, kept past this run.
  logs=$(mktemp -d -p "${MUTANTS_TMPDIR:-/var/tmp}" merivault-mutants-logs.XXXXXX)
  cp "$workdir"/*.log "$logs/" 2>/dev/null || true
  echo "mutants: the logs of what failed unmutated are kept in $logs" >&2
fi

# The report: each platform's score, and every survivor with its diff.
cd "$workdir/pristine"
status=0
for platform in "${platforms[@]}"; do
  results=$(cat "$workdir"/results/*."$platform" 2>/dev/null || true)
  [ -n "$results" ] || continue
  caught=$(grep -c '^caught' <<<"$results" || true)
  uncovered=$(grep -c '^not covered' <<<"$results" || true)
  survived=$(($(grep -c '^survived' <<<"$results" || true) + uncovered))
  unbuilt=$(grep -c '^unbuilt' <<<"$results" || true)
  uncompiled=$(grep -c '^uncompiled' <<<"$results" || true)
  unjudged=$(grep -c '^unjudged' <<<"$results" || true)
  echo "== $platform: $caught of $((caught + survived)) caught ($unbuilt did not build," \
    "$uncompiled are in files this platform does not compile here and $unjudged failed naming no test: not counted);" \
    "$uncovered of the survivors on lines no suite executes (not covered)"
  # Apart by a unit separator: read takes runs of tabs for one, and a removed line's empty
  # replacement would take the next column's place.
  while IFS=$'\037' read -r verdict id _ file line operator _ replacement _; do
    if [ "$verdict" = survived ]; then
      echo "SURVIVED: mutant $id ($operator)"
    else
      echo "SURVIVED, NOT COVERED: mutant $id ($operator)"
    fi
    show_mutant "$file" "$line" "$replacement"
  done < <(grep -e '^survived' -e '^not covered' <<<"$results" | sort -t $'\t' -k2,2n | tr '\t' '\037')
  [ "$survived" -eq 0 ] || status=1
done
if [ -n "${MUTANTS_RESULTS:-}" ]; then
  { cat "$workdir"/results/*.posix "$workdir"/results/*.windows 2>/dev/null || true; } |
    sort -t $'\t' -k2,2n -k3,3 >"$MUTANTS_RESULTS"
fi
judged=$(find "$workdir/results" -name '*.posix' -o -name '*.windows' | wc -l)
echo "mutants: $judged of $total judged in $((elapsed / 60)) min $((elapsed % 60)) s"
# Where the judgements' time went (each result's last three columns).
{ cat "$workdir"/results/*.posix "$workdir"/results/*.windows 2>/dev/null || true; } | awk -F '\t' '
  { build[$3] += $(NF - 2); suites[$3] += $(NF - 1); tests[$3] += $NF; n[$3]++ }
  END { for (p in n) printf "mutants: %s, a judgement on average: %.1f s building, %.1f s in suites, %.1f tests\n",
    p, build[p] / n[p], suites[p] / n[p], tests[p] / n[p] }' | sort
[ -z "$minutes" ] || [ "$judged" -eq "$total" ] ||
  echo "mutants: stopped after $minutes min: the $judged judged are a sample drawn with seed $seed"
if [ "$failed" -ne 0 ] || { [ -z "$minutes" ] && [ "$judged" -ne "$total" ]; }; then
  echo "mutants: a worker failed" >&2
  for log in "$workdir"/baseline.*.log "$workdir"/build.*.log; do
    [ -f "$log" ] && tail -n 20 "$log" >&2
  done
  exit 2
fi
exit "$status"
}
