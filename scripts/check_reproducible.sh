#!/usr/bin/env bash
# Checks the release files as distributions' rebuilders check them: reprotest builds them twice
# (scripts/build_release.sh), the second time under every variation this machine can apply, and
# diffoscope shows whatever differs. The two builds' trees are on a tmpfs (/dev/shm); the files
# are then compared with a build in this checkout, on its own file system.
set -euo pipefail
cd "$(dirname "$0")/.."
# Not varied: the user and group, the host and domain names, and the kernel, which need another
# user, a name space or a personality that a CI machine does not give; all else is.
vary=(--vary=-user_group,-domain_host,-kernel)
echo "reproducible: not varied here: the user and group, the host and domain names, the kernel"
if [ ! -c /dev/fuse ] || ! command -v disorderfs >/dev/null; then
  echo "reproducible: no FUSE here (/dev/fuse and disorderfs), so the file ordering is not varied"
  vary+=(--vary=-fileordering)
fi
source_copy=$(mktemp -d)
store=$(mktemp -d -u)
trap 'rm -rf "$source_copy" "$store"' EXIT
# The tree as it is now, changes not yet committed among them, without what was built in it.
tar -C . --exclude=./build --exclude=./artifacts -cf - . | tar -C "$source_copy" -xf -
(cd "$source_copy" && TMPDIR=/dev/shm reprotest "${vary[@]}" --min-cpus="$(nproc)" \
  --store-dir="$store" 'bash scripts/build_release.sh' 'artifacts/*') >"$store.log" 2>&1 || {
  grep -v '^CPack' "$store.log" | tail -150
  rm -f "$store.log"
  echo "reproducible: FAILED, the two builds differ (above)"
  exit 1
}
grep -E '^(Reproduction successful|No differences)' "$store.log"
rm -f "$store.log"
echo "reproducible: the .deb, .tar.gz, .exe, .zip and MSI, built twice under varied conditions"

# A tree on the disk (this checkout) and one on a tmpfs give the same files.
scripts/build_release.sh build/release/artifacts build/release
kind=$(stat -f -c %T .)
for file in build/release/artifacts/*; do
  if ! cmp -s "$file" "$store/control/source-root/artifacts/$(basename "$file")"; then
    diffoscope "$file" "$store/control/source-root/artifacts/$(basename "$file")" | head -100 || true
    echo "reproducible: FAILED, built on $kind and on tmpfs, $(basename "$file") differs"
    exit 1
  fi
done
echo "reproducible: built in a tree on $kind and in one on tmpfs, the files are the same"
