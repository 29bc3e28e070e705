#!/usr/bin/env bash
# orvane stopped from outside while it writes, as a user or a service
# manager stops it: Ctrl-C (SIGINT, which Wine hands to the console control
# handler), SIGTERM and SIGKILL (with which Wine ends the process without
# running any of its code), on an AVI OUTPUT and on one that ffmpeg
# encodes, and Ctrl-C while the plug-in never returns from a frame. Each
# time the exit status is the documented one, an existing OUTPUT is left
# as it was, and nothing is left behind: no temporary file beside OUTPUT,
# no private folder of ffmpeg's, no ffmpeg still running.
#
# Usage: signal_check.sh BIN_DIR WORK_DIR WINE_RUN
set -euo pipefail
bin=$(realpath "$1") work=$(realpath -m "$2") wine_run=$(realpath "$3")

source "$(dirname "$wine_run")/lib/paths.sh"
source "$(dirname "$wine_run")/lib/wine-env.sh"
fail() { echo "FAIL: $*" >&2; exit 1; }
win() { orvane_windows_path "$1"; }

rm -rf "$work"
mkdir -p "$work"
cd "$work"
ffmpeg -nostdin -loglevel error -f lavfi -i testsrc2=size=320x240:rate=25:duration=4 -c:v rawvideo \
  -pix_fmt bgr24 in.avi
plugin=$(win "$bin/slow_plugin.dll")
temp_folder="$WINEPREFIX/drive_c/users/$(id -un)/Temp"

# stop SIGNAL OUTPUT EXPECTED_STATUS EXPECTED_LINE [VAR=VALUE...]: starts
# apply over an existing OUTPUT, sends SIGNAL once frames are being written,
# and checks what is left.
stop() {
  local signal=$1 output=$2 expected=$3 line=$4; shift 4
  echo "an earlier result" >"$output"
  env ORVANE_SLOW_FRAME_MS=40 "$@" "$wine_run" "$bin/orvane.exe" apply --force --plugin "$plugin" \
    "$(win in.avi)" "$(win "$output")" >out.txt 2>err.txt &
  local pid=$!
  local waited=0
  until ls | grep -q "^$output\.orvane-.*\.tmp"; do
    sleep 0.1
    waited=$((waited + 1))
    [ $waited -lt 300 ] || fail "$signal $output: no temporary file appeared: $(cat err.txt)"
  done
  sleep 0.5  # frames are flowing now
  kill "-$signal" $pid
  local status=0
  wait $pid || status=$?
  [ $status = "$expected" ] || fail "$signal $output: exit status $status, not $expected: $(grep orvane err.txt)"
  if [ -n "$line" ]; then
    [ "$(grep -c '^orvane' err.txt)" = 1 ] || fail "$signal $output: not one line: $(grep orvane err.txt)"
    grep -q "^orvane: $line" err.txt || fail "$signal $output: $(grep orvane err.txt)"
  fi
  [ "$(cat "$output")" = "an earlier result" ] || fail "$signal $output: OUTPUT was changed"
  # ffmpeg's helper script leaves within a few tenths of a second once orvane is gone.
  local left=""
  for waited in $(seq 50); do
    left=$(ls | grep '\.tmp' || true; ls "$temp_folder" 2>/dev/null | grep '^orvane-' || true;
           pgrep -f "$work/" || true)
    [ -z "$left" ] && break
    sleep 0.1
  done
  [ -z "$left" ] || fail "$signal $output: left behind: $left"
}

stop INT out.avi 130 "interrupted (Ctrl-C)"
stop TERM out.avi 143 ""
stop KILL out.avi 137 ""
stop INT out.avi 130 "interrupted (Ctrl-C): stopped at once" ORVANE_SLOW_HANG_AFTER=5
stop INT out.mkv 130 "interrupted (Ctrl-C)"
stop TERM out.mkv 143 ""
stop KILL out.mkv 137 ""
echo "Ctrl-C gives 130 with one line, SIGTERM 143, SIGKILL 137; OUTPUT untouched, nothing left"
