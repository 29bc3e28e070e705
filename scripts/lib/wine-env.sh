# Environment for running Windows programs under Wine: the project's prefix,
# no debug channels, no Mono or Gecko installers, no sound driver, and a crash
# that exits at once (code 5) instead of starting the debugger.
_orvane_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
: "${ORVANE_BUILD:=$_orvane_root/build}"
export ORVANE_BUILD
export WINEPREFIX="${ORVANE_WINEPREFIX:-$ORVANE_BUILD/wine}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winealsa.drv=d;winedbg.exe=d"
