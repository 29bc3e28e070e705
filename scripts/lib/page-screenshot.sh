#!/usr/bin/env bash
# A picture of Orvane's property page as a host application shows it: the
# platform's own property frame (OleCreatePropertyFrame) on a filter created
# through COM, with a plug-in path set so the box shows text. Runs under a
# virtual X display (Xvfb) with Wine's X11 driver, in a Wine prefix of its
# own (the test prefix uses the null display driver), and saves the frame's
# part of the screen as a PNG. Exits non-zero when the page did not show the
# path or no picture came out.
#
#   page-screenshot.sh PROGRAM MODULE PLUGIN PNG PREFIX
#     PROGRAM  page_screenshot.exe of a build tree
#     MODULE   the Orvane.ax of the same tree, registered for the run
#     PLUGIN   the plug-in path the filter gets (and the box shows)
#     PNG      where the picture goes
#     PREFIX   the X11 Wine prefix, made on first use and kept
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

if [ "${1:-}" != --inside ]; then
  [ $# -eq 5 ] || { echo "usage: $0 PROGRAM MODULE PLUGIN PNG PREFIX" >&2; exit 2; }
  exec xvfb-run -a -s "-screen 0 800x600x24" "$0" --inside "$@"
fi
shift
program=$1 module=$2 plugin=$3 png=$4
export ORVANE_WINEPREFIX=$5
source "$here/wine-env.sh"
source "$here/wine-prefix.sh"

orvane_make_wine_prefix x11 || { echo "Wine prefix creation failed" >&2; exit 1; }

work=$(mktemp -d "$(dirname "$png")/page-screenshot.XXXXXX")
cleanup() {
  wine regsvr32 /s /u "$module" >/dev/null 2>&1 || true
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

wine regsvr32 /s "$module" || { echo "regsvr32 $module failed: $?" >&2; exit 1; }

wine "$program" "$(orvane_windows_path "$plugin")" "$(orvane_windows_path "$work/ready")" "$(orvane_windows_path "$work/shot")" &
shower=$!
# A guard against a frame that never shows, not a measurement.
for _ in $(seq 600); do
  [ -s "$work/ready" ] && break
  kill -0 $shower 2>/dev/null || break
  sleep 0.1
done
if [ ! -s "$work/ready" ]; then
  wait $shower || true
  echo "the property frame did not show the page" >&2
  exit 1
fi

read -r x y width height < <(tr -d '\r' < "$work/ready")
/usr/bin/import -display "$DISPLAY" -window root "$work/screen.png"
touch "$work/shot"
rc=0
wait $shower || rc=$?
[ $rc -eq 0 ] || { echo "page_screenshot exited $rc" >&2; exit 1; }

/usr/bin/convert "$work/screen.png" -crop "${width}x${height}+${x}+${y}" +repage "$png"
colours=$(/usr/bin/identify -format '%k' "$png")
[ "$colours" -gt 2 ] || { echo "$png holds $colours colours: no page in it" >&2; exit 1; }
echo "saved $png (${width}x${height}, $colours colours)"
