# The throw-away Wine prefix of a build root ($WINEPREFIX): created once,
# reused after, by bin/orvane's own code (bin/orvane_front/wine_prefix.py).
# Needs wine-env.sh.
#
# orvane_make_wine_prefix [null|x11]: null (the default) gives windows Wine's
# null display driver, so dialogs and windows work without an X server; x11
# keeps Wine's X11 driver, for pictures of real windows under Xvfb.
orvane_make_wine_prefix() {
  orvane_front wine_prefix "$WINEPREFIX" "${1:-null}"
}
