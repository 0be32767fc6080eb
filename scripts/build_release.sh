#!/usr/bin/env bash
# Builds every release file from this tree, without the tests, and copies them into OUT_DIR
# (artifacts/ by default): the .deb and the .tar.gz; the .exe, the .zip and the MSI. The same
# commit gives the same bytes wherever it is built (times from SOURCE_DATE_EPOCH, else the last
# commit's). The build trees are under BUILD_DIR (build/release by default).
#   build_release.sh [OUT_DIR [BUILD_DIR]]
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-artifacts}
work=${2:-build/release}
jobs=$(nproc)
cmake -S . -B "$work/native" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMERIVAULT_TESTS=OFF >/dev/null
cmake --build "$work/native" -j "$jobs" >/dev/null
(cd "$work/native" && cpack -G "DEB;TGZ" >/dev/null)
cmake --no-warn-unused-cli -S . -B "$work/windows" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMERIVAULT_TESTS=OFF >/dev/null
cmake --build "$work/windows" -j "$jobs" >/dev/null
cmake --build "$work/windows" --target msi >/dev/null
(cd "$work/windows" && cpack -G ZIP >/dev/null)
mkdir -p "$out"
cp "$work"/native/*.deb "$work"/native/*.tar.gz "$work"/windows/merivault-console.exe \
  "$work"/windows/*.zip "$work"/windows/*.msi "$out"/
