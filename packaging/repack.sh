#!/usr/bin/env bash
# Writes a package that CPack made again, so that what is installed alone decides its bytes, not
# the file system or the machine it was built on: entries sorted by name, owned by root, modes
# from the files' own execute bits, every time SOURCE_DATE_EPOCH, and a .deb's Installed-Size
# counted as dpkg-gencontrol counts it.
#   repack.sh PACKAGE   (.deb, .tar.gz or .zip)
set -euo pipefail
package=$(realpath "$1")
epoch=${SOURCE_DATE_EPOCH:?SOURCE_DATE_EPOCH must be set}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree=$work/tree
mkdir "$tree"
export LC_ALL=C TZ=UTC

# The umask the tree was made under is not part of the package; neither are its times.
normalise() {
  chmod -R u=rwX,go=rX "$1"
  find "$1" -exec touch -h -d "@$epoch" {} +
}

case $package in
*.deb)
  dpkg-deb -R "$package" "$tree"
  # Files and links in KiB, each rounded up; one KiB for every other object, directories too.
  size=$(find "$tree" -path "$tree/DEBIAN" -prune -o -printf '%y %s\n' |
    awk '$1 == "f" || $1 == "l" { kib += int(($2 + 1023) / 1024); next } { kib += 1 } END { print kib }')
  sed -i "s/^Installed-Size: .*/Installed-Size: $size/" "$tree/DEBIAN/control"
  normalise "$tree"
  # dpkg-deb sorts the entries, owns them by root, and takes its own times from SOURCE_DATE_EPOCH.
  dpkg-deb --root-owner-group -Zgzip -z9 --build "$tree" "$work/package" >/dev/null
  ;;
*.tar.gz)
  tar -xzf "$package" -C "$tree"
  normalise "$tree"
  mapfile -t top < <(ls -A "$tree")
  tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$epoch" --format=gnu \
    -C "$tree" -cf - "${top[@]}" | gzip -9n >"$work/package"
  ;;
*.zip)
  (cd "$tree" && cmake -E tar xf "$package")
  normalise "$tree"
  (cd "$tree" && find . -type f -printf '%P\n' | sort >"$work/list" &&
    cmake -E tar cf "$work/package" --format=zip --files-from="$work/list")
  ;;
*)
  echo "repack.sh: not a package it knows: $package" >&2
  exit 1
  ;;
esac
mv "$work/package" "$package"
