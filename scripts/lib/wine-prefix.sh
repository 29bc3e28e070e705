# The throw-away Wine prefix of a build root: created once, reused after.
# Needs wine-env.sh.
#
# orvane_make_wine_prefix [null|x11]: null (the default) gives windows Wine's
# null display driver, so dialogs and windows work without an X server; x11
# keeps Wine's X11 driver, for pictures of real windows under Xvfb. Either
# way windows are unmanaged: without a window manager every DestroyWindow
# would stall.
orvane_make_wine_prefix() {
  local display=${1:-null}
  local ready="$WINEPREFIX/.orvane-ready-$display"
  [ -f "$ready" ] && return 0
  echo "== creating Wine prefix $WINEPREFIX ($display display driver)"
  rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1
  wineserver -w
  if [ "$display" = null ]; then
    wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
  fi
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  wineserver -w
  touch "$ready"
}
