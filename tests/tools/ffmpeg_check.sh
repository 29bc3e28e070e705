#!/usr/bin/env bash
# orvane's output read back by ffmpeg, against ffmpeg's own computation of
# the effect: 321-pixel-wide clips (rows need padding) made by ffmpeg, run
# through `orvane apply` with the shipped invert effect, must decode to
# exactly what ffmpeg's negate filter makes of the input, frame for frame,
# at the input's frame rate and frame count. One clip for each way in:
#   top_down    24-bit as ffmpeg writes it (biHeight < 0): the tool's own AVI
#               source, which keeps the row order
#   bottom_up   the same picture stored bottom-up: the tool's own source
#   rgb32       32-bit: the platform's splitter and colour converter
#
# Usage: ffmpeg_check.sh BIN_DIR WORK_DIR WINE_RUN
# (BIN_DIR holds orvane.exe, Orvane.ax and invert.dll; WINE_RUN is scripts/wine-run.)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/check_prologue.sh" "$@"
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

rm -rf "$work"
mkdir -p "$work"
clip() {  # pixel format, output
  ffmpeg -nostdin -loglevel error -f lavfi -i testsrc2=size=322x240:rate=25:duration=2 \
    -vf format=bgr24,crop=321:240:0:0 -c:v rawvideo -pix_fmt "$1" "$2"
}
clip bgr24 "$work/top_down.avi"
python3 "$here/flip_avi_rows.py" "$work/top_down.avi" "$work/bottom_up.avi"
clip bgra "$work/rgb32.avi"
decode() { ffmpeg -nostdin -loglevel error -i "$1" "${@:3}" -f rawvideo -pix_fmt bgr24 "$2"; }
decode "$work/top_down.avi" "$work/top_down.bgr"
decode "$work/bottom_up.avi" "$work/bottom_up.bgr"
cmp "$work/top_down.bgr" "$work/bottom_up.bgr" || fail "the bottom-up copy does not show the same picture"

probe() { ffprobe -v error -select_streams v:0 -count_frames -show_entries "stream=$1" -of csv=p=0 "$2"; }
for name in top_down bottom_up rgb32; do
  in=$work/$name.avi out=$work/$name.out.avi
  "$wine_run" "$bin/orvane.exe" apply --plugin "$(orvane_windows_path "$bin/invert.dll")" --quiet \
    "$(orvane_windows_path "$in")" "$(orvane_windows_path "$out")" || fail "$name: orvane exited with $?"
  [ "$(probe r_frame_rate "$out")" = 25/1 ] || fail "$name: frame rate $(probe r_frame_rate "$out")"
  [ "$(probe nb_read_frames "$out")" = 50 ] || fail "$name: frame count $(probe nb_read_frames "$out")"
  [ "$(probe width,height "$out")" = 321,240 ] || fail "$name: size $(probe width,height "$out")"
  decode "$out" "$work/$name.out.bgr"
  decode "$in" "$work/$name.expected.bgr" -vf negate
  cmp "$work/$name.expected.bgr" "$work/$name.out.bgr" || fail "$name: decoded frames differ from ffmpeg's negate"
  echo "$name: ffmpeg reads orvane's output: 50 frames, 25/1 fps, equal to ffmpeg's negate"
done
