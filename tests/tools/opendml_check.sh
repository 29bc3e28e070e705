#!/usr/bin/env bash
# The AVI writer's OpenDML files read back by ffmpeg: tool_filters_tests
# writes the same 20 frames once in RIFFs of 10,000 bytes (six of them, as a
# long output is cut into RIFFs of 1 GiB) and once in one RIFF, whose frames
# it checks itself; ffmpeg must count 20 frames in each and decode both to
# the same pixels.
#
# Usage: opendml_check.sh BIN_DIR WORK_DIR WINE_RUN
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/check_prologue.sh" "$@"

# A copy of the test program of its own, so its scratch folders (beside its
# bin/) are not those of the same cases running in the test run meanwhile.
rm -rf "$work"
mkdir -p "$work/bin"
cp "$bin/tool_filters_tests.exe" "$work/bin/"
"$wine_run" "$work/bin/tool_filters_tests.exe" --gtest_filter='*ffmpeg_pair*:*FfmpegCheck*' >/dev/null ||
  fail "tool_filters_tests could not write the files"
scratch=$work/scratch
riffs=$scratch/tools_avi_writer_ffmpeg_pair/out.avi
one=$scratch/tools_avi_writer_ffmpeg_reference/out.avi

count() { ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=nb_read_frames -of csv=p=0 "$1"; }
[ "$(count "$riffs")" = 20 ] || fail "ffmpeg counts $(count "$riffs") frames in the file of six RIFFs"
[ "$(count "$one")" = 20 ] || fail "ffmpeg counts $(count "$one") frames in the file of one RIFF"
decode() { ffmpeg -nostdin -loglevel error -i "$1" -f rawvideo -pix_fmt bgr24 "$2"; }
decode "$riffs" "$riffs.bgr"
decode "$one" "$one.bgr"
cmp "$riffs.bgr" "$one.bgr" || fail "the file of six RIFFs decodes to other pixels"
echo "ffmpeg reads the writer's OpenDML file: 20 frames, as in one RIFF"
