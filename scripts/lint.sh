#!/usr/bin/env bash
# Checks the tree's formatting, and the product's sources under clang-tidy and cppcheck, for
# both platforms. Expects both builds to be configured (they export compile_commands.json).
set -euo pipefail
cd "$(dirname "$0")/.."

echo "== clang-format"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

product_posix=(console/main.cpp console/piece.cpp console/output.cpp console/output_posix.cpp
  console/plain_line.cpp console/plain_wait_posix.cpp console/visible_text.cpp
  console/terminal_signals_posix.cpp console/fine_timer_linux.cpp console/line_reader_posix.cpp
  console/line_editor_posix.cpp console/line_layout.cpp pipe/pipe_posix.cpp)
product_win32=(console/main.cpp console/piece.cpp console/output.cpp console/output_win32.cpp
  console/plain_line.cpp console/plain_wait_win32.cpp console/visible_text.cpp
  console/fine_timer_win32.cpp console/line_reader_win32.cpp console/wide_line_win32.cpp
  pipe/pipe_win32.cpp)

echo "== clang-tidy"
clang-tidy -p build/native --quiet --warnings-as-errors='*' "${product_posix[@]}" 2>/dev/null
# The mingw headers, without GCC's own builtin headers, which clang brings in its own form.
mingw_includes=()
while read -r dir; do
  mingw_includes+=("--extra-arg=-isystem$dir")
done < <(echo | x86_64-w64-mingw32-g++-posix -xc++ -E -v - 2>&1 |
  sed -n '/#include <...> search starts here/,/End of search list/p' | grep '^ ' |
  grep -v -E 'gcc/x86_64-w64-mingw32/[^/]+/include(-fixed)?$' | sed 's/^ *//')
clang-tidy -p build/windows --quiet --warnings-as-errors='*' --extra-arg=--target=x86_64-w64-mingw32 \
  "${mingw_includes[@]}" "${product_win32[@]}" 2>/dev/null

echo "== cppcheck"
# A loop that tries each choice in turn for its side effect is no std::any_of.
cppcheck_options=(--quiet --error-exitcode=1 --enable=warning,style,performance,portability
  --inline-suppr --std=c++17 --suppress=useStlAlgorithm -I .)
# Since 2.11 cppcheck follows only some branches by default, and says so as a finding; all of
# them, where this version can.
if grep -q -- '--check-level' <<<"$(cppcheck --help)"; then
  cppcheck_options+=(--check-level=exhaustive)
fi
cppcheck "${cppcheck_options[@]}" "${product_posix[@]}" console/fine_timer_other.cpp
cppcheck "${cppcheck_options[@]}" --platform=win64 -D_WIN32 "${product_win32[@]}"
echo "lint: clean"
