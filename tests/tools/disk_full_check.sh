#!/usr/bin/env bash
# orvane writing onto a volume that fills up (a small tmpfs, mounted here):
# a new OUTPUT, an existing OUTPUT replaced with --force, INPUT replaced by
# its own result (--force IN IN), an OUTPUT that ffmpeg encodes and that
# fills the disk with its frames, and one whose frames fit but whose
# trailer does not (ffmpeg then exits with 0, leaving an MP4 no player
# reads). Each ends with exit 10 and one line that says the disk is full;
# OUTPUT, if it was there, and INPUT are byte for byte as before, and no
# temporary file is left. Mounting needs root (as in CI); where it is
# impossible the test is skipped (exit 77) with a line that says so.
#
# Usage: disk_full_check.sh BIN_DIR WORK_DIR WINE_RUN
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/check_prologue.sh" "$@"

if mountpoint -q "$work/volume" 2>/dev/null; then umount "$work/volume"; fi
rm -rf "$work"
mkdir -p "$work/volume"
cd "$work"
# 4 frames of 320x240: 0.9 MB, so INPUT and its result do not both fit in 1.5 MB.
ffmpeg -nostdin -loglevel error -f lavfi -i testsrc2=size=320x240:rate=25:duration=0.16 -c:v rawvideo \
  -pix_fmt bgr24 small.avi
ffmpeg -nostdin -loglevel error -f lavfi -i testsrc2=size=320x240:rate=25:duration=1 -c:v libx264 \
  -pix_fmt yuv420p clip.mp4
ffmpeg -nostdin -loglevel error -f lavfi -i testsrc2=size=320x240:rate=25:duration=4 -c:v libx264 \
  -pix_fmt yuv420p long.mp4
if ! mount -t tmpfs -o size=1500k orvane-full "$work/volume" 2>mount.txt; then
  echo "SKIPPED: cannot mount a small tmpfs to fill ($(cat mount.txt)); the disk-full cases need root"
  exit 77
fi
trap 'cd /; umount "$work/volume" 2>/dev/null || true' EXIT
volume="$work/volume"
plugin=$(win "$bin/invert.dll")

full() {  # name args...: apply must give 10, change nothing, leave nothing
  local name=$1; shift
  local before
  before=$(cd "$volume" && md5sum -- * 2>/dev/null || true)
  local status=0
  "$wine_run" "$bin/orvane.exe" apply --plugin "$plugin" "$@" >out.txt 2>err.txt || status=$?
  [ $status = 10 ] || fail "$name: exit $status, not 10: $(grep orvane err.txt)"
  [ "$(grep -c '^orvane' err.txt)" = 1 ] || fail "$name: not one line: $(grep orvane err.txt)"
  grep -qi -e "disk full" -e "disk is full" -e "no space left" -e "not enough space" err.txt ||
    fail "$name: does not say the disk is full: $(grep orvane err.txt)"
  grep -q "orvane-" err.txt && fail "$name: names the temporary file: $(grep orvane err.txt)"
  [ "$(cd "$volume" && md5sum -- * 2>/dev/null || true)" = "$before" ] ||
    fail "$name: the volume changed: $(ls -la "$volume")"
}

cp small.avi "$volume/in.avi"
full new_output "$(win "$volume/in.avi")" "$(win "$volume/out.avi")"
echo "an earlier result" >"$volume/old.avi"
full existing_output --force "$(win "$volume/in.avi")" "$(win "$volume/old.avi")"
full input_is_output --force "$(win "$volume/in.avi")" "$(win "$volume/in.avi")"
full encoded_output "$(win clip.mp4)" "$(win "$volume/new.mkv")" -- -c:v rawvideo
# About 2 s of H.264 fit in the room left; the trailer after 4 s does not.
free_kb=$(df -k --output=avail "$volume" | tail -n 1)
dd if=/dev/zero of="$volume/filler" bs=1k count=$((free_kb - 100)) status=none
full encoded_output_trailer "$(win long.mp4)" "$(win "$volume/new.mp4")"
rm -f "$volume/filler"
echo "a full disk gives exit 10 and leaves INPUT, OUTPUT and the volume as they were"
