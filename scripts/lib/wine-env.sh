# Environment for running Windows programs under Wine: the project's prefix,
# no debug channels, no Mono or Gecko installers, no sound driver (unless
# ORVANE_WINEDLLOVERRIDES says otherwise: orvane play wants sound), and a
# crash that exits at once (code 5) instead of starting the debugger.
source "$(dirname "${BASH_SOURCE[0]}")/paths.sh"
export WINEPREFIX="${ORVANE_WINEPREFIX:-$ORVANE_BUILD/wine}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="${ORVANE_WINEDLLOVERRIDES:-mscoree,mshtml=;winealsa.drv=d;winedbg.exe=d}"
