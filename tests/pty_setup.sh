# Sourced by the suites that type at the program in a pseudo-terminal of their own
# (tests/at_pty.py), with the build folder as $1: the program, a scratch folder with a HOME in it,
# `fail`, and a clean-up of the stand-in server ($server) and the terminal's driver at the end.
set -euo pipefail
build=$(cd "$1" && pwd)
console=$build/merivault-console
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
scratch=$(mktemp -d)
mkdir "$scratch/home"
server=""
failures=0
stop() {
  [ -z "$server" ] || { kill "$server" 2>/dev/null; wait "$server" 2>/dev/null || true; }
  [ -z "${pty_driver:-}" ] || kill "$pty_driver" 2>/dev/null || true
  rm -rf "$scratch"
}
trap stop EXIT
trap 'exit 1' INT TERM
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
source "$here/typing.sh"
