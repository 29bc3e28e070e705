"""`info` with ffmpeg reading INPUT (the default): what `apply` delivers of
it, from ffprobe, in orvane.exe's key=value lines: the upright frame size,
the rate, the exact frame count, the row order of the raw frames (always
top-down), and whether there is sound.
"""
import sys

from . import exit_codes
from .apply_options import parse_info
from .ffmpeg_apply import check_input, ffmpeg_programs, probe_input
from .screen import SCREEN


def run(line):
    options = parse_info(line)
    _, ffprobe = ffmpeg_programs()
    check_input(options.input)
    media = probe_input(ffprobe, options.input, count_frames=True)
    video = media.video
    frames = video.frames if video.frames is not None else "unknown"
    for text in (f"width={video.width}", f"height={video.height}", f"frame_rate={video.frame_rate_text()}",
                 f"frame_count={frames}", "row_order=top-down", f"audio={'yes' if media.audio_codecs else 'no'}"):
        SCREEN.line(sys.stdout.buffer, text)
    return exit_codes.SUCCESS
