#!/usr/bin/env bash
# Plants faults (mutants) in the product's sources one at a time, builds the mutated platform
# and runs its whole suite, and prints each mutant that no test catches (a survivor) with its
# diff. Each mutant gets a private copy of the tree and a private /tmp (the suites share the fixed
# socket path), so several run at once. Not part of the test command: it takes long.
#   scripts/mutants.sh [-j JOBS] [NAME-PATTERN | posix | windows]   (as root: private /tmp)
#   scripts/mutants.sh --check                    (only shows that each mutant applies)
# The mutants are the table below: a file, a sed expression that must change it, and a name,
# apart by "@@";
# the operators are the usual ones: a size one off, a comparison turned, a call or a flag
# dropped, a branch forced. (Debian's archive and the npm registry hold no mutation tool for C++.)
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=2
if [ "${1:-}" = -j ]; then
  jobs=$2
  shift 2
fi
pattern=${1:-}
# "posix" or "windows" in place of a pattern takes every mutant of that platform.
platform_of() { case $1 in *win32*) echo windows ;; *) echo posix ;; esac; }

mutants=(
  "console/line_editor_posix.cpp@@s/std::min(restLength_, size - 1)/std::min(restLength_, size)/@@a typed line's piece taken as size bytes"
  "console/line_reader_posix.cpp@@s/isatty(STDIN_FILENO) == 1 \&\& isatty(STDOUT_FILENO) == 1/isatty(STDIN_FILENO) == 1 || isatty(STDOUT_FILENO) == 1/@@interactive when either side is a terminal"
  "console/output.cpp@@s/    bytes += written;//@@the written count not advanced after a short write"
  "console/output_posix.cpp@@s/  visible\[size\] = '\\\\n';/  OutputAll(visible, static_cast<std::size_t>(size)); visible[0] = '\\\\n'; return OutputAll(visible, 1);/@@a shown answer and its line end in two writes"
  "console/output.cpp@@s/    answer\[length\] = '\\\\n';/  OutputAll(answer, length); answer[0] = '\\\\n'; return OutputAll(answer, 1);/@@an answer and its line end in two writes"
  "pipe/pipe_posix.cpp@@s/(leftNs + nsPerMs - 1) \/ nsPerMs/leftNs \/ nsPerMs/@@the poll wait rounded down"
  "pipe/pipe_posix.cpp@@/connect(fd, reinterpret_cast/{n;s/    close(fd);//}@@no close of the socket when connect fails"
  "pipe/pipe_posix.cpp@@s/      if (numWritten > 0) {/      if (numWritten < 0) {/@@a send cut short part-way keeps its connection"
  "pipe/pipe_win32.cpp@@s/FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION/FILE_FLAG_OVERLAPPED | SECURITY_IDENTIFICATION/@@SECURITY_SQOS_PRESENT dropped from the open"
  "pipe/pipe_win32.cpp@@s/    CloseHandle(pipeHandle);//@@no CloseHandle in PipeClose"
  "pipe/pipe_win32.cpp@@s/  if (!timedOut || result == size) {/  if (!timedOut || result > 0) {/@@a timed-out write with some bytes written counted as success"
  "console/fine_timer_win32.cpp@@s/  state.StateMask = 0;/  state.StateMask = PROCESS_POWER_THROTTLING_IGNORE_TIMER_RESOLUTION;/@@the power-throttling request asks for throttling"
  "console/fine_timer_linux.cpp@@s/slackNs = 1000;/slackNs = 1000000;/@@timer slack 1 ms"
  "console/line_reader_win32.cpp@@s/consoleReader.ReadLine(line, size, GetConsoleCP())/consoleReader.ReadLine(line, size, GetConsoleOutputCP())/@@the output code page for input"
  "console/main.cpp@@s/    msg\[length++\] = '\\\\n';/    ++length;/@@a line cut by a NUL sent without its line feed"
  "console/main.cpp@@s/if (wasAtLineStart \&\& numRead > 0 \&\& msg\[0\] == '\\\\n')/if (numRead > 0 \&\& msg[0] == '\\\\n')/@@a line feed after a full piece taken for an empty line"
  "console/main.cpp@@s/  if (PipeWrite(msg, length, commandLimitMs) <= 0) {/  if (PipeWrite(msg, length, commandLimitMs) < 0) {/@@nothing written taken for a send"
  "console/visible_text.cpp@@s/unit == '\\\\r' \&\& i + 1 < length \&\& Code(text\[i + 1\]) == '\\\\n'/unit == '\\\\r'/@@every carriage return kept"
  "console/visible_text.cpp@@s/return end < length \&\& Code(text\[end\]) == 'm'/return end < length/@@any CSI sequence kept"
  "console/output_posix.cpp@@s/  if (isatty(STDOUT_FILENO) != 1) {/  if (true) {/@@answers at a terminal not shown visibly"
  "console/output_posix.cpp@@s/form = {false, SingleByteControls()};/form = c1Utf8;/@@the locale's single-byte C1 controls not shown"
  "console/visible_text.cpp@@s/  if (keptColour) {/  if (keptColour \&\& length < 0) {/@@colours not reset after their answer"
  "console/output_win32.cpp@@s/MultiByteToWideChar(GetConsoleOutputCP()/MultiByteToWideChar(CP_ACP/@@console answers converted from the ANSI code page"
  "console/output_win32.cpp@@s/mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING/mode/@@colours not asked of the console"
  "console/output_win32.cpp@@/^BOOL WINAPI PutConsoleBack/{n;s/  OutputEnd();//}@@the console's mode not put back at Ctrl+C"
  "console/output_win32.cpp@@s/    textMode = _setmode(1, _O_BINARY) == -1;/    textMode = true;/@@an answer's CR LF doubled in a Windows file or pipe"
  "console/terminal_signals_posix.cpp@@s/  raise(signal);/  kill(0, signal);/@@a signal passed on to the process group"
  "console/terminal_signals_posix.cpp@@s/  tcsetattr(STDIN_FILENO, TCSADRAIN, \&found);//@@the terminal not put back before a signal takes its course"
  "console/line_editor_posix.cpp@@s/    el_resize(editor_);//@@the window's size not asked for before each line"
  "console/plain_line.cpp@@s/static_cast<std::size_t>(limit - end - 1)/0/@@a line's end taken at its first NUL"
)

run_mutant() {
  local index=$1 entry=$2 file expression name
  file=${entry%%@@*}
  name=${entry##*@@}
  expression=${entry#*@@}
  expression=${expression%@@*}
  local copy
  copy=$(mktemp -d -p /var/tmp merivault-mutant.XXXXXX)
  tar -C . --exclude=./build --exclude=./artifacts --exclude=./.git -cf - . | tar -C "$copy" -xf -
  sed -i "$expression" "$copy/$file"
  if cmp -s "$file" "$copy/$file"; then
    echo "mutant $index ($name): the expression changed nothing; mend the table"
    rm -rf "$copy"
    return
  fi
  local preset=native
  case $file in *win32*) preset=windows ;; esac
  local verdict
  verdict=$(cd "$copy" && unshare -m --propagation private sh -c '
    mount -t tmpfs tmpfs /tmp || exit 3
    cmake --preset '"$preset"' >/dev/null 2>&1 || exit 2
    cmake --build --preset '"$preset"' -j 2 >/dev/null 2>&1 || exit 2
    if [ '"$preset"' = windows ]; then
      . scripts/wine.sh && wine_up && trap wine_down EXIT
    fi
    ctest --preset '"$preset"' >ctest.log 2>&1
  ' && echo survived || echo "caught ($?)")
  case $verdict in
  survived)
    echo "SURVIVED: mutant $index, $file: $name"
    diff -u "$file" "$copy/$file" | tail -n +3 || true
    ;;
  "caught (2)") echo "mutant $index ($name): does not build" ;;
  *) echo "caught: mutant $index, $file: $name" ;;
  esac
  rm -rf "$copy"
}

if [ "${1:-}" = --check ]; then
  for i in "${!mutants[@]}"; do
    entry=${mutants[$i]}
    file=${entry%%@@*}
    name=${entry##*@@}
    expression=${entry#*@@}
    expression=${expression%@@*}
    if sed "$expression" "$file" | cmp -s - "$file"; then
      echo "mutant $i ($name): changes nothing"
    else
      echo "mutant $i applies: $name"
    fi
  done
  exit 0
fi

running=0
for i in "${!mutants[@]}"; do
  case $pattern in
  posix | windows) [ "$(platform_of "${mutants[$i]%%@@*}")" = "$pattern" ] || continue ;;
  *) [ -z "$pattern" ] || [[ ${mutants[$i]} == *"$pattern"* ]] || continue ;;
  esac
  run_mutant "$i" "${mutants[$i]}" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait
