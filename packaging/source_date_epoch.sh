#!/usr/bin/env bash
# Prints the time that every file a build makes carries: SOURCE_DATE_EPOCH when the builder sets
# it, else the last commit's.
set -euo pipefail
echo "${SOURCE_DATE_EPOCH:-$(git -C "$(dirname "$0")" log -1 --format=%ct)}"
