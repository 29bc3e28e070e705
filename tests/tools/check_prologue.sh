# What every shell check of the tool begins with, sourced right after
# `set -euo pipefail` with the check's arguments (BIN_DIR WORK_DIR WINE_RUN):
# bin, work and wine_run as absolute paths, the project's Wine environment,
# `fail MESSAGE` and `win PATH` (PATH as orvane.exe sees it under Wine).
bin=$(realpath "$1") work=$(realpath -m "$2") wine_run=$(realpath "$3")
source "$(dirname "$wine_run")/lib/wine-env.sh"
fail() { echo "FAIL: $*" >&2; exit 1; }
win() { orvane_windows_path "$1"; }
