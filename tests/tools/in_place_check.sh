#!/usr/bin/env bash
# orvane replacing INPUT by its own result (`apply --force IN IN`) for every
# kind of OUTPUT: an uncompressed AVI (read by orvane's own source), a
# Motion-JPEG AVI (read by the platform's splitter) written as an AVI, and
# a Matroska file that ffmpeg encodes; each named as it is, through a
# symbolic link and through a hard link. Each ends with exit 0 and the name
# given holding every frame through the effect, and no temporary file left.
# The result is renamed into place, so a hard link's other name keeps the
# original; under Wine a symbolic link keeps pointing where it did, at the
# file that now holds the result (on Windows the rename replaces the link).
#
# Usage: in_place_check.sh BIN_DIR WORK_DIR WINE_RUN
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/check_prologue.sh" "$@"

rm -rf "$work"
mkdir -p "$work"
cd "$work"
src="-f lavfi -i testsrc2=size=160x120:rate=25:duration=0.4"
ffmpeg -nostdin -loglevel error $src -c:v rawvideo -pix_fmt bgr24 raw.avi
ffmpeg -nostdin -loglevel error $src -c:v mjpeg mjpeg.avi
ffmpeg -nostdin -loglevel error $src -c:v libx264 -pix_fmt yuv420p h264.mkv
ffmpeg -nostdin -loglevel error -i raw.avi -vf negate -f rawvideo -pix_fmt bgr24 raw.negated.bgr
plugin=$(win "$bin/invert.dll")
frames() { ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets -of csv=p=0 "$1"; }

# in_place ORIGINAL HOW: ORIGINAL copied to a file of its own, then replaced
# by its result through the name HOW gives it (the file, a symlink, a hard link).
in_place() {
  local original=$1 how=$2
  local case=$how-$original
  local file=file-$case name
  cp "$original" "$file"
  case $how in
    file) name=$file ;;
    symlink) name=link-$case; ln -s "$file" "$name" ;;
    hardlink) name=hard-$case; ln "$file" "$name" ;;
  esac
  "$wine_run" "$bin/orvane.exe" apply -q --force --plugin "$plugin" "$(win "$name")" "$(win "$name")" \
    >out.txt 2>err.txt || fail "$case: exit $?: $(grep orvane err.txt)"
  [ "$(frames "$name")" = 10 ] || fail "$case: $name holds $(frames "$name") frames, not 10"
  cmp -s "$name" "$original" && fail "$case: $name is as it was"
  case $how in
    symlink) [ -L "$name" ] && cmp -s "$name" "$file" || fail "$case: the link no longer points at the result" ;;
    hardlink) cmp -s "$file" "$original" || fail "$case: the file's other name was changed" ;;
  esac
  if [ "$original" = raw.avi ]; then
    ffmpeg -nostdin -loglevel error -y -i "$name" -f rawvideo -pix_fmt bgr24 result.bgr
    cmp -s result.bgr raw.negated.bgr || fail "$case: the frames are not those of ffmpeg's negate"
  fi
  ls | grep -q '\.tmp' && fail "$case: temporary files left: $(ls | grep '\.tmp')"
  return 0
}

for original in raw.avi mjpeg.avi h264.mkv; do
  for how in file symlink hardlink; do in_place "$original" "$how"; done
done
echo "--force IN IN replaces INPUT by its result for AVI and encoded outputs, through symlinks and hard links too"
