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
  # What apt and the packages' scripts print matters only when they fail. Another apt at work
  # (an unattended upgrade, a second checkout's tests) is waited for, not taken for a failure:
  # apt waits for dpkg's lock itself, but not for the lock of its lists, which update takes.
  local wait=(-o DPkg::Lock::Timeout=900) tries=90
  while ! $sudo apt-get "${wait[@]}" update -qq >"$log" 2>&1; do
    if ! grep -q 'Could not get lock /var/lib/apt/lists/lock' "$log" || [ "$tries" -le 1 ]; then
      status=1
      break
    fi
    tries=$((tries - 1))
    sleep 10
  done
  if [ "$status" -eq 0 ]; then
    DEBIAN_FRONTEND=noninteractive $sudo apt-get "${wait[@]}" install -y -qq "${missing[@]}" \
      >"$log" 2>&1 || status=$?
  fi
  [ "$status" -eq 0 ] || { tail -n 40 "$log"; echo "FAILED: installing ${missing[*]}"; }
  rm -f "$log"
  return "$status"
}

# What building both programs and running every suite needs.
install_test_deps() {
  install_missing cmake make g++ clang libgtest-dev googletest libedit-dev libvterm-dev \
    g++-mingw-w64-x86-64-posix wine64 clang-format clang-tidy cppcheck valgrind dpkg-dev tmux \
    strace lintian devscripts mandoc wixl msitools reprotest diffoscope-minimal disorderfs \
    faketime nodejs osslsigncode openssl softhsm2 libengine-pkcs11-openssl locales python3 || return
  # npm fetches Node.js for Windows; a Node.js from elsewhere than Debian brings its own.
  command -v npm >/dev/null || install_missing npm
}

# What scripts/mutants.sh needs beyond that: a faster linker for its mutants' builds.
install_mutants_deps() {
  install_test_deps && install_missing lld
}
