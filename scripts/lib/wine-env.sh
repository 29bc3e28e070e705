# Environment for running Windows programs under Wine, as bin/orvane runs
# them (bin/orvane_front/wine_env.py says what and why), in the project's
# prefix: ORVANE_WINEPREFIX, or the build root's wine/. An environment
# already set for that prefix (inherited from the script that started this
# one) is kept without asking again.
source "$(dirname "${BASH_SOURCE[0]}")/paths.sh"

# orvane_front PYTHON-MODULE ARGS...: runs one of bin/orvane's modules.
orvane_front() {
  PYTHONPATH="$_orvane_root/bin${PYTHONPATH:+:$PYTHONPATH}" python3 -B -m "orvane_front.$1" "${@:2}"
}

_orvane_prefix="${ORVANE_WINEPREFIX:-$ORVANE_BUILD/wine}"
if [ "${ORVANE_WINE_ENV:-}" != "$_orvane_prefix" ] || [ "${WINEPREFIX:-}" != "$_orvane_prefix" ]; then
  eval "$(orvane_front wine_env "$_orvane_prefix")"
fi
unset _orvane_prefix
