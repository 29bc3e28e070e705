#!/usr/bin/env bash
# A picture of `orvane play` as a user sees it: the player's window on a
# virtual X display (Xvfb), the effect on the video, and the filter's
# property page opened with the key o, over the playing video.
#
#   play-picture.sh ORVANE CLIP PLUGIN PNG
#     ORVANE  bin/orvane
#     CLIP    the video to play (looped)
#     PLUGIN  the plug-in it plays through
#     PNG     where the picture goes
set -euo pipefail
if [ "${1:-}" != --inside ]; then
  [ $# -eq 4 ] || { echo "usage: $0 ORVANE CLIP PLUGIN PNG" >&2; exit 2; }
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" --inside "$@"
fi
shift
orvane=$1 clip=$2 plugin=$3 png=$4
work=$(mktemp -d)
"$orvane" play --loop --plugin "$plugin" "$clip" 2>"$work/play.err" &
player=$!
cleanup() { kill $player 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

# A guard against a window that never shows (the first run makes a Wine prefix), not a measurement.
find_window() {
  local i id
  for i in $(seq 900); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1) && [ -n "$id" ] && { echo "$id"; return; }
    kill -0 $player 2>/dev/null || { cat "$work/play.err" >&2; return 1; }
    sleep 0.1
  done
  return 1
}
window=$(find_window ' - orvane play$') || { echo "no player window" >&2; exit 1; }
xdotool windowfocus --sync "$window"
xdotool key o
frame=$(find_window 'Orvane Filter') || { echo "no property frame" >&2; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$window" | sed 's/^/player_/')"
xdotool windowmove --sync "$frame" $((player_X + player_WIDTH / 2)) $((player_Y + player_HEIGHT / 3))
eval "$(xdotool getwindowgeometry --shell "$frame" | sed 's/^/frame_/')"
sleep 1  # the video repaints where the frame was
/usr/bin/import -display "$DISPLAY" -window root "$work/screen.png"
right=$((frame_X + frame_WIDTH > player_X + player_WIDTH ? frame_X + frame_WIDTH : player_X + player_WIDTH))
bottom=$((frame_Y + frame_HEIGHT > player_Y + player_HEIGHT ? frame_Y + frame_HEIGHT : player_Y + player_HEIGHT))
/usr/bin/convert "$work/screen.png" -crop "$((right - player_X))x$((bottom - player_Y))+$player_X+$player_Y" +repage "$png"
xdotool key Escape
xdotool windowfocus --sync "$window"
xdotool key q
wait $player
echo "saved $png"
