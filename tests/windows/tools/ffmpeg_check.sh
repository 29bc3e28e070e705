#!/usr/bin/env bash
# orvane's output read back by ffmpeg, against ffmpeg's own computation of
# the effect: a 321-pixel-wide clip (rows need padding) made by ffmpeg, run
# through `orvane apply` with the shipped invert effect, must decode to
# exactly what ffmpeg's negate filter makes of the input, frame for frame,
# at the input's frame rate and frame count.
#
# Usage: ffmpeg_check.sh BIN_DIR WORK_DIR WINE_RUN
# (BIN_DIR holds orvane.exe, Orvane.ax and invert.dll; WINE_RUN is scripts/wine-run.)
set -euo pipefail
bin=$1 work=$2 wine_run=$3

source "$(dirname "$wine_run")/lib/paths.sh"
fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
ffmpeg -nostdin -loglevel error -f lavfi -i testsrc2=size=322x240:rate=25:duration=2 \
  -vf format=bgr24,crop=321:240:0:0 -c:v rawvideo -pix_fmt bgr24 "$work/in.avi"

"$wine_run" "$bin/orvane.exe" apply --plugin "$(orvane_windows_path "$bin/invert.dll")" --quiet \
  "$(orvane_windows_path "$work/in.avi")" "$(orvane_windows_path "$work/out.avi")" || fail "orvane exited with $?"

probe() { ffprobe -v error -select_streams v:0 -count_frames -show_entries "stream=$1" -of csv=p=0 "$2"; }
[ "$(probe r_frame_rate "$work/out.avi")" = 25/1 ] || fail "frame rate $(probe r_frame_rate "$work/out.avi")"
[ "$(probe nb_read_frames "$work/out.avi")" = 50 ] || fail "frame count $(probe nb_read_frames "$work/out.avi")"
[ "$(probe width,height "$work/out.avi")" = 321,240 ] || fail "size $(probe width,height "$work/out.avi")"

ffmpeg -nostdin -loglevel error -i "$work/out.avi" -f rawvideo -pix_fmt bgr24 "$work/out.bgr"
ffmpeg -nostdin -loglevel error -i "$work/in.avi" -vf negate -f rawvideo -pix_fmt bgr24 "$work/expected.bgr"
cmp "$work/expected.bgr" "$work/out.bgr" || fail "decoded frames differ from ffmpeg's negate of the input"
echo "ffmpeg reads orvane's output: 50 frames, 25/1 fps, equal to ffmpeg's negate"
