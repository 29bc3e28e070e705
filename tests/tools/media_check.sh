#!/usr/bin/env bash
# orvane on the files people have, made here by ffmpeg (nothing binary is
# committed): H.264 MP4 with AAC sound, MPEG-4 AVI with PCM sound, Matroska
# with H.264 and FLAC sound, and a stream no decoder takes.
#  - info tells each one's size, rate, length and sound;
#  - apply to .avi decodes it within a few levels of ffmpeg's own decode
#    (the platform's and ffmpeg's colour conversions differ by rounding),
#    frame for frame, and says the sound is not kept;
#  - apply to .mp4, .mkv, .mov, .webm encodes every frame through ffmpeg and
#    keeps the sound (copied where the container takes it, encoded where it
#    does not: FLAC into MP4, AAC into WebM); options after -- reach ffmpeg;
#  - apply to - writes exactly the frames of the .avi, top-down and
#    unpadded, and a pipe into ffmpeg makes a video of them;
#  - colours survive the platform's decoding and ffmpeg's encoding with a
#    do-nothing plug-in, HD (BT.709) and SD (BT.601) alike, and the matrix is
#    tagged; a variable frame rate is named;
#  - the stream no decoder takes is named by its FOURCC, exit 4; a
#    Motion-JPEG file cut inside its headers (at 300 bytes) is named as cut,
#    not as one that lacks a decoder, exit 4; a named pipe (FIFO) as INPUT
#    is named as one, exit 3;
#  - --plugin NAME finds NAME.dll in ORVANE_PLUGIN_PATH given as Unix folders.
#
# Usage: media_check.sh BIN_DIR WORK_DIR WINE_RUN
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/check_prologue.sh" "$@"

# orvane's own lines only on stderr: Wine's and GStreamer's stay in wine.err.
orvane() {
  local rc=0
  "$wine_run" "$bin/orvane.exe" "$@" 2>"$work/wine.err" || rc=$?
  grep '^orvane' "$work/wine.err" >&2 || true
  return $rc
}
ff() { ffmpeg -nostdin -loglevel error -y "$@"; }
probe() { ffprobe -v error -select_streams "$1" -count_packets -show_entries "stream=$2" -of csv=p=0 "$3"; }

rm -rf "$work"
mkdir -p "$work"
cd "$work"
src="-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -f lavfi -i sine=frequency=440:duration=2"
ff $src -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest h264.mp4
ff $src -c:v mpeg4 -q:v 3 -c:a pcm_s16le -shortest mpeg4.avi
ff $src -c:v libx264 -pix_fmt yuv420p -c:a flac -shortest matroska.mkv
ff -f lavfi -i testsrc2=size=320x240:rate=25:duration=0.2 -c:v rawvideo -pix_fmt bgr24 zzzz.avi
python3 - zzzz.avi <<'EOF'
import sys
data = bytearray(open(sys.argv[1], 'rb').read())
strh, strf = data.find(b'strh'), data.find(b'strf')
data[strh + 12:strh + 16] = b'ZZZZ'  # fccHandler
data[strf + 24:strf + 28] = b'ZZZZ'  # biCompression
open(sys.argv[1], 'wb').write(data)
EOF
plugin=$(win "$bin/invert.dll")

for clip in h264.mp4 mpeg4.avi matroska.mkv; do
  info=$(orvane info "$(win "$clip")" | tr -d '\r')
  expected=$'width=320\nheight=240\nframe_rate=25/1\nframe_count=50\nrow_order=bottom-up\naudio=yes'
  [ "$info" = "$expected" ] || fail "$clip: info says: $info"

  orvane apply --plugin "$plugin" "$(win "$clip")" "$(win "$clip.avi")" >/dev/null 2>note.txt ||
    fail "$clip -> .avi: exit $?: $(cat note.txt)"
  grep -q "has sound; OUTPUT .* gets the video only" note.txt || fail "$clip -> .avi: no word of the sound: $(cat note.txt)"
  [ "$(probe v:0 nb_read_packets "$clip.avi")" = 50 ] || fail "$clip -> .avi: not 50 frames"
  ff -i "$clip.avi" -f rawvideo -pix_fmt bgr24 orvane.bgr
  ff -i "$clip" -vf negate -f rawvideo -pix_fmt bgr24 ffmpeg.bgr
  python3 - orvane.bgr ffmpeg.bgr "$clip" <<'EOF' || exit 1
import sys
a, b = open(sys.argv[1], 'rb').read(), open(sys.argv[2], 'rb').read()
if len(a) != len(b):
    sys.exit(f"FAIL: {sys.argv[3]}: {len(a)} decoded bytes, ffmpeg has {len(b)}")
worst = max(abs(x - y) for x, y in zip(a, b))
mean = sum(abs(x - y) for x, y in zip(a, b)) / len(a)
if worst > 4 or mean > 1.0:
    sys.exit(f"FAIL: {sys.argv[3]}: differs from ffmpeg's decode by up to {worst}, {mean:.2f} on average")
EOF

  orvane apply -q --plugin "$plugin" "$(win "$clip")" - >raw.bgr || fail "$clip -> -: exit $?"
  ff -i "$clip.avi" -f rawvideo -pix_fmt bgr24 avi.bgr
  cmp -s raw.bgr avi.bgr || fail "$clip -> -: the raw frames are not those of the .avi"
done

# Encoded outputs, with the sound copied or encoded as the container allows.
check_encoded() {  # clip output video_codec audio_codec [-- options]
  local clip=$1 out=$2 vcodec=$3 acodec=$4; shift 4
  orvane apply -q --plugin "$plugin" "$(win "$clip")" "$(win "$out")" "$@" || fail "$clip -> $out: exit $?"
  [ "$(probe v:0 nb_read_packets "$out")" = 50 ] || fail "$clip -> $out: $(probe v:0 nb_read_packets "$out") frames"
  [ "$(probe v:0 codec_name "$out")" = "$vcodec" ] || fail "$clip -> $out: video is $(probe v:0 codec_name "$out")"
  [ "$(probe a:0 codec_name "$out")" = "$acodec" ] || fail "$clip -> $out: sound is '$(probe a:0 codec_name "$out")'"
}
check_encoded h264.mp4 h264-out.mp4 h264 aac
check_encoded h264.mp4 h264-out.mov h264 aac
check_encoded h264.mp4 h264-out.webm vp9 opus
check_encoded matroska.mkv matroska-out.mp4 h264 aac
check_encoded matroska.mkv matroska-out.mkv h264 flac
check_encoded mpeg4.avi mpeg4-out.mkv mpeg4 pcm_s16le -- -c:v mpeg4 -q:v 2
# No temporary file stays beside any output, nor a private folder of ffmpeg's
# (its helper script removes it within a few tenths of a second).
ls | grep -q 'orvane-' && fail "temporary files left: $(ls | grep orvane-)"
temp_folder="$WINEPREFIX/drive_c/users/$(id -un)/Temp"
for waited in $(seq 50); do
  ls "$temp_folder" 2>/dev/null | grep -q '^orvane-' || break
  sleep 0.1
done
ls "$temp_folder" 2>/dev/null | grep -q '^orvane-' && fail "ffmpeg's folders left: $(ls "$temp_folder")"

# Colour: the platform turns HD into RGB with BT.709 and SD with BT.601; the
# encoder must go back with the same matrix and say which (ffmpeg on its own
# would use BT.601 and tag nothing: 23 dB against the HD input).
psnr() { ffmpeg -nostdin -i "$1" -i "$2" -lavfi psnr -f null - 2>&1 | sed -n 's/.*average:\([0-9.]*\).*/\1/p'; }
null_plugin=$(win "$bin/null_plugin.dll")
for size in 1280x720:bt709 320x240:smpte170m; do
  frame=${size%%:*} matrix=${size##*:}
  ff -f lavfi -i "testsrc2=size=$frame:rate=25:duration=0.4" \
    -vf "format=rgb24,scale=out_color_matrix=${matrix/smpte170m/bt601}:out_range=tv,format=yuv420p" \
    -c:v libx264 -colorspace "$matrix" -color_range tv "colour-$frame.mp4"
  orvane apply -q --plugin "$null_plugin" "$(win "colour-$frame.mp4")" "$(win "colour-$frame-out.mp4")" ||
    fail "colour $frame: exit $?"
  value=$(psnr "colour-$frame-out.mp4" "colour-$frame.mp4")
  python3 -c "import sys; sys.exit(float('$value') < 35)" || fail "colour $frame: PSNR $value dB against the input"
  [ "$(probe v:0 color_space "colour-$frame-out.mp4")" = "$matrix" ] ||
    fail "colour $frame: tagged $(probe v:0 color_space "colour-$frame-out.mp4"), not $matrix"
done
# A variable rate (60 frames at 30 fps, then 60 at 12): OUTPUT's rate is constant, and a note says so.
ff -f lavfi -i testsrc2=size=320x240:rate=30 -frames:v 120 -fps_mode vfr \
  -vf "setpts='if(lt(N,60),N/30,2+(N-60)/12)/TB'" -c:v libx264 vfr.mp4
orvane apply --plugin "$null_plugin" "$(win vfr.mp4)" "$(win vfr-out.mp4)" >/dev/null 2>note.txt ||
  fail "variable rate: exit $?: $(cat note.txt)"
grep -q "the frame rate of INPUT .*vfr.mp4 is not constant" note.txt || fail "variable rate: no note: $(cat note.txt)"
orvane apply --plugin "$null_plugin" "$(win h264.mp4)" "$(win cfr-out.mp4)" >/dev/null 2>note.txt ||
  fail "constant rate: exit $?: $(cat note.txt)"
grep -q "not constant" note.txt && fail "constant rate called variable: $(cat note.txt)"

# A pipe into ffmpeg, as the Linux front end uses it.
orvane apply -q --plugin "$plugin" "$(win h264.mp4)" - |
  ff -f rawvideo -pix_fmt bgr24 -video_size 320x240 -framerate 25 -i - -c:v libx264 piped.mp4
[ "$(probe v:0 nb_read_packets piped.mp4)" = 50 ] || fail "piped into ffmpeg: not 50 frames"

# refused NAME CODE WORDS INPUT: apply to INPUT ends with CODE and a line holding WORDS.
refused() {
  local name=$1 code=$2 words=$3 input=$4 status=0
  orvane apply --plugin "$plugin" "$(win "$input")" "$(win "$name-out.avi")" >/dev/null 2>"$name.txt" || status=$?
  [ $status = "$code" ] || fail "$name: exit $status: $(cat "$name.txt")"
  grep -qF "$words" "$name.txt" || fail "$name: $(cat "$name.txt")"
}
# A stream nothing decodes: named, with what would decode it.
refused zzzz 4 "its video stream is 'ZZZZ' (FOURCC), which no installed decoder turns into RGB24" zzzz.avi
# A Motion-JPEG file cut at 300 bytes: the file is short, no decoder is missing.
ff -f lavfi -i testsrc2=size=320x240:rate=25:duration=0.2 -c:v mjpeg mjpeg.avi
head -c 300 mjpeg.avi >mjpeg-cut.avi
refused mjpeg-cut 4 "mjpeg-cut.avi cannot be video: its headers run past the end of the file (byte 300)" mjpeg-cut.avi
# A FIFO as INPUT: named as one at once (no writer ever comes).
mkfifo input.fifo
refused fifo 3 "input.fifo is a named pipe (FIFO), not a file" input.fifo

# --plugin NAME through Unix folders, as the Linux front end passes them.
ORVANE_PLUGIN_PATH="/no/such/folder:$bin" orvane apply -q --plugin invert "$(win h264.mp4)" "$(win named.avi)" ||
  fail "--plugin invert with ORVANE_PLUGIN_PATH=/no/such/folder:$bin: exit $?"
cmp -s named.avi h264.mp4.avi || fail "--plugin invert made another file than --plugin $plugin"
echo "orvane takes H.264 MP4, MPEG-4 AVI and Matroska, writes AVI, MP4, MOV, WebM and MKV with sound, and raw frames"
