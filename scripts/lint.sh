#!/usr/bin/env bash
# Checks the tree's formatting, and the product's sources under clang-tidy and cppcheck, for
# both platforms. Expects both builds to be configured (they export compile_commands.json).
set -euo pipefail
cd "$(dirname "$0")/.."

echo "== clang-format"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

# The product's sources as each build compiles them.
product_sources() {
  sed -n 's#^ *"file": "'"$PWD"'/\(\(console\|pipe\)/[^"]*\.cpp\)",*$#\1#p' "build/$1/compile_commands.json" |
    sort -u
}
mapfile -t product_posix < <(product_sources native)
mapfile -t product_win32 < <(product_sources windows)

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
