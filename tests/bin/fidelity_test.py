"""bin/orvane apply with a do-nothing plug-in against ffmpeg's own output of
the same command with an RGB round trip in place of the effect, on the
inputs that lost frames, timing, rotation, interlacing or colour when the
platform decoded them: every case must give the same frames (PSNR 60 dB at
least: the same bytes), the same frame count and timestamps, the same
tags and streams; and against INPUT itself, colours within rounding.

The round trip of the reference is the faithful one: into RGB and back with
INPUT's matrix (or, untagged, the one players assume: BT.709 from 720 lines
up), the matrix tagged. ffmpeg's plain `-vf format=bgra,format=yuv420p`
goes back with BT.601 whatever it decoded with (23 dB against a BT.709
input) and drops the matrix tag; the PSNR against INPUT checks that.

Environment: ORVANE_TEST_SCRATCH (a folder the test may empty and fill; the
Wine prefix lives in its data/ subfolder) and ORVANE_NULL_PLUGIN (the
do-nothing FreeFrame plug-in).
"""
import json
import os
import shutil
import subprocess
import sys
import unittest

import support

ORVANE = os.path.join(support.ROOT, "bin", "orvane")
SCRATCH = os.environ.get("ORVANE_TEST_SCRATCH") or sys.exit("ORVANE_TEST_SCRATCH is not set")
NULL_PLUGIN = os.environ.get("ORVANE_NULL_PLUGIN") or sys.exit("ORVANE_NULL_PLUGIN is not set")
DATA = os.path.join(SCRATCH, "data")
WORK = os.path.join(SCRATCH, "work")

PICTURE = "testsrc2=size={size}:rate={rate}:duration={seconds}"
SOUND = ["-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration={seconds}"]
# An HD picture as cameras make it: in RGB, turned into YUV with BT.709;
# tagged so, or (as many do) not at all.
HD = ["-vf", "format=rgb24,scale=out_color_matrix=bt709:out_range=tv,format=yuv420p"]
BT709_TAGS = ["-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709", "-color_range", "tv"]


# Both outputs lossless, so what the PSNR against INPUT sees is the RGB round
# trip alone, not the encoder.
LOSSLESS = ["-qp", "0"]


def picture(size="320x240", rate=25, seconds=1):
    return ["-f", "lavfi", "-i", PICTURE.format(size=size, rate=rate, seconds=seconds)]


def sound(seconds=1):
    return [part.format(seconds=seconds) for part in SOUND]


class Case:
    def __init__(self, name, made, output=".mp4", matrix="bt601", tag="smpte170m", pixel_format="yuv420p",
                 interlaced=False, sound_options=(), then=None):
        self.name = name
        self.made = made  # ffmpeg arguments making INPUT (its last)
        self.then = then  # ffmpeg arguments making INPUT from the first file (-c copy with a tag, say)
        self.output = output
        self.matrix, self.tag, self.pixel_format, self.interlaced = matrix, tag, pixel_format, interlaced
        self.sound_options = list(sound_options)  # what orvane does with the sound, for the reference

    @property
    def input(self):
        return self.then[-1] if self.then else self.made[-1]

    def round_trip(self):
        fields = ":interl=1" if self.interlaced else ""
        return (f"scale=in_color_matrix={self.matrix}:in_range=tv{fields},format=bgra,"
                f"scale=out_color_matrix={self.matrix}:out_range=tv{fields},format={self.pixel_format},"
                f"setparams=colorspace={self.tag}:range=tv")


CASES = [
    Case("mpeg2_program_stream",
         picture("720x576") + sound() + ["-c:v", "mpeg2video", "-q:v", "2", "-c:a", "mp2", "ps.mpg"]),
    Case("mpeg2_transport_stream",
         picture("640x360") + sound() + ["-c:v", "mpeg2video", "-q:v", "2", "-c:a", "mp2", "-f", "mpegts", "ts.ts"]),
    # 20 frames at 25 fps, then 20 at 8; into Matroska, which keeps each frame's time
    # (into MP4 ffmpeg makes the rate constant, repeating frames, and so do we).
    Case("variable_rate",
         picture(rate=25, seconds=2) + ["-frames:v", "40", "-vf", "setpts='if(lt(N,20),N/25,0.8+(N-20)/8)/TB'",
                                        "-fps_mode", "vfr", "-c:v", "libx264", "vfr.mp4"], output=".mkv"),
    Case("late_video_start",
         sound(1.5) + ["-itsoffset", "0.5"] + picture() + ["-map", "1:v", "-map", "0:a", "-c:v", "libx264",
                                                            "-c:a", "aac", "late.mkv"],
         sound_options=["-c:a", "copy"]),
    Case("rotated_phone_clip", picture() + sound() + ["-c:v", "libx264", "-c:a", "aac", "phone-raw.mp4"],
         then=["-i", "phone-raw.mp4", "-c", "copy", "-metadata:s:v:0", "rotate=90", "phone.mp4"],
         sound_options=["-c:a", "copy"]),
    Case("interlaced", picture("720x576", seconds=0.4) + ["-c:v", "libx264", "-flags", "+ildct+ilme", "-top", "1",
                                                          "interlaced.mp4"], interlaced=True),
    Case("hd_untagged", picture("1280x720", seconds=0.4) + HD + ["-c:v", "libx264", "hd.mp4"], matrix="bt709",
         tag="bt709"),
    Case("hd_bt709_tagged", picture("1280x720", seconds=0.4) + HD + BT709_TAGS + ["-c:v", "libx264", "hd709.mp4"],
         matrix="bt709", tag="bt709"),
    # Through 8-bit RGB 10-bit video keeps its depth, not its finest steps.
    Case("ten_bit", picture() + ["-pix_fmt", "yuv420p10le", "-c:v", "libx264", "ten.mp4"],
         pixel_format="yuv420p10le"),
    Case("four_four_four", picture() + ["-pix_fmt", "yuv444p", "-c:v", "libx264", "444.mp4"],
         pixel_format="yuv444p"),
    Case("two_audio_tracks",
         picture() + sound() + ["-f", "lavfi", "-i", "sine=frequency=880:duration=1", "-map", "0:v", "-map", "1:a",
                                "-map", "2:a", "-c:v", "libx264", "-c:a", "aac", "two.mkv"],
         output=".mkv", sound_options=["-c:a", "copy"]),
    Case("no_audio", picture() + ["-c:v", "libx264", "silent.mp4"]),
]


def ffmpeg(*args):
    subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", *args], check=True, cwd=WORK)


def ffprobe_json(path, *args):
    result = subprocess.run(["ffprobe", "-v", "error", *args, "-of", "json", path], cwd=WORK, check=True,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return json.loads(result.stdout)


def streams(path):
    keys = ("codec_type", "codec_name", "width", "height", "pix_fmt", "color_space", "color_range",
            "color_primaries", "color_transfer", "field_order", "channels")
    return [{key: stream.get(key) for key in keys if key in stream}
            for stream in ffprobe_json(path, "-show_streams")["streams"]]


def video_times(path):
    """Each video packet's presentation time, in decode order."""
    packets = ffprobe_json(path, "-select_streams", "v:0", "-show_entries", "packet=pts_time")["packets"]
    return [packet.get("pts_time") for packet in packets]


def psnr(path, reference):
    result = subprocess.run(["ffmpeg", "-nostdin", "-i", path, "-i", reference, "-lavfi", "[0:v][1:v]psnr",
                             "-f", "null", "-"], cwd=WORK, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                            check=True)
    line = [text for text in result.stderr.decode().splitlines() if "PSNR" in text][-1]
    return float(line.split("average:")[1].split()[0].replace("inf", "100"))


def setUpModule():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    os.makedirs(DATA, exist_ok=True)
    for case in CASES:
        ffmpeg(*case.made)
        if case.then:
            ffmpeg(*case.then)


class FidelityTest(unittest.TestCase):
    def test_cases(self):
        environ = dict(os.environ, XDG_DATA_HOME=DATA)
        for case in CASES:
            with self.subTest(case.name):
                ours, reference = f"{case.name}-orvane{case.output}", f"{case.name}-ffmpeg{case.output}"
                run = subprocess.run([ORVANE, "apply", "-q", "-y", "--plugin", NULL_PLUGIN, case.input, ours, "--",
                                      *LOSSLESS],
                                     cwd=WORK, env=environ, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE)
                self.assertEqual(0, run.returncode, run.stderr.decode())
                self.assertEqual(b"", run.stderr)
                ffmpeg("-i", case.input, "-vf", case.round_trip(), *case.sound_options, *LOSSLESS, reference)
                self.assertEqual(streams(reference), streams(ours))
                self.assertEqual(video_times(reference), video_times(ours), "frame count and timestamps")
                self.assertGreaterEqual(psnr(ours, reference), 60.0)
                self.assertGreaterEqual(psnr(ours, case.input), 40.0, "colours as INPUT has them")


if __name__ == "__main__":
    unittest.main()
