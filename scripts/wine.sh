# Sourced by the scripts that run the Windows build: Wine with a prefix of the build's own.
wine64=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
export WINEDEBUG=-all
export WINEPREFIX="$PWD/build/windows/wineprefix"
# Wine 10's Wayland driver complains at the console when no login session has set a runtime
# folder (as in CI); a private one, with no display server in it, keeps it quiet.
case ${XDG_RUNTIME_DIR:-} in
/*) [ -d "$XDG_RUNTIME_DIR" ] || unset XDG_RUNTIME_DIR ;;
*) unset XDG_RUNTIME_DIR ;;
esac
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR="$PWD/build/windows/runtime"
  mkdir -p -m 700 "$XDG_RUNTIME_DIR"
fi

# Boots the prefix once (about 20 s when new) and keeps one Wine server for the whole run, so
# that each test program starts in a fraction of a second.
wine_up() {
  mkdir -p "$WINEPREFIX"
  # A server that is already up (another run's) refuses to start twice; it is as good.
  "$wineserver" -p || true
  # Wine's own services outlive wineboot; holding none of our output, they let our callers see
  # its end.
  "$wine64" wineboot -i </dev/null >"$WINEPREFIX/../wineboot.log" 2>&1
}

wine_down() {
  "$wineserver" -k 2>/dev/null || true
}
