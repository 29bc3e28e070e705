# The throw-away Wine prefix of a build root: created once, reused after.
# Needs wine-env.sh. Windows get Wine's null display driver, so dialogs and
# windows work without an X server.
orvane_make_wine_prefix() {
  [ -f "$WINEPREFIX/.orvane-ready" ] && return 0
  echo "== creating Wine prefix $WINEPREFIX"
  rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1
  wineserver -w
  wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  wineserver -w
  touch "$WINEPREFIX/.orvane-ready"
}
