# The demo's media steps, with ffmpeg on the Linux side: the sample clip
# and the before/after picture. Needs nothing but ffmpeg.

# orvane_demo_clip FILE: a 3 s, 320x240, 25 fps clip of moving colour
# gradients (smooth ramps show an effect such as posterize at a glance),
# uncompressed 24-bit RGB (rawvideo bgr24) in AVI.
orvane_demo_clip() {
  ffmpeg -nostdin -loglevel error -y -f lavfi \
    -i "gradients=size=320x240:rate=25:duration=3:c0=red:c1=yellow:c2=blue:c3=white:nb_colors=4:speed=0.05:seed=1" \
    -vf format=bgr24 -c:v rawvideo -pix_fmt bgr24 "$1"
}

# orvane_demo_side_by_side BEFORE AFTER FRAME PNG: frame FRAME (from 0) of
# both clips, next to each other.
orvane_demo_side_by_side() {
  ffmpeg -nostdin -loglevel error -y -i "$1" -i "$2" \
    -filter_complex "[0:v]select=eq(n\\,$3)[a];[1:v]select=eq(n\\,$3)[b];[a][b]hstack=inputs=2" \
    -frames:v 1 "$4"
}

# orvane_demo_frames FILE: the number of video frames ffmpeg reads from it.
orvane_demo_frames() {
  ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=nb_read_frames -of csv=p=0 "$1"
}
