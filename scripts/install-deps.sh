# Sourced: installs from Debian's archive whatever of the named packages is missing.
install_missing() {
  local missing=()
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed' ||
      missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  local log status=0
  log=$(mktemp)
  # What apt and the packages' scripts print matters only when they fail.
  { $sudo apt-get update -qq &&
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"; } >"$log" 2>&1 ||
    status=$?
  [ "$status" -eq 0 ] || { tail -n 40 "$log"; echo "FAILED: installing ${missing[*]}"; }
  rm -f "$log"
  return "$status"
}
