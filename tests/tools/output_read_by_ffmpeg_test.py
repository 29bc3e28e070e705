"""orvane's output read back by ffmpeg, against ffmpeg's own computation of
the effect: 321-pixel-wide clips (rows need padding) made by ffmpeg, run
through `orvane apply` with the shipped invert effect, must decode to
exactly what ffmpeg's negate filter makes of the input, frame for frame, at
the input's frame rate and frame count. One clip for each way in:
  top_down    24-bit as ffmpeg writes it (biHeight < 0): the tool's own AVI
              source, which keeps the row order
  bottom_up   the same picture stored bottom-up: the tool's own source
  rgb32       32-bit: the platform's splitter and colour converter
"""
import os
import unittest

import flip_avi_rows
from tool_checks import WORK, ffmpeg, fresh_work, in_bin, orvane, probe, raw_frames, win


def setUpModule():
    fresh_work()
    for pixels, name in (("bgr24", "top_down.avi"), ("bgra", "rgb32.avi")):
        ffmpeg("-f", "lavfi", "-i", "testsrc2=size=322x240:rate=25:duration=2", "-vf", "format=bgr24,crop=321:240:0:0",
               "-c:v", "rawvideo", "-pix_fmt", pixels, name)
    flip_avi_rows.main(os.path.join(WORK, "top_down.avi"), os.path.join(WORK, "bottom_up.avi"))


class OutputReadByFfmpegTest(unittest.TestCase):
    def test_the_bottom_up_copy_shows_the_same_picture(self):
        self.assertEqual(raw_frames("top_down.avi"), raw_frames("bottom_up.avi"))

    def test_ffmpeg_reads_the_effect_applied_to_every_frame(self):
        for name in ("top_down", "bottom_up", "rgb32"):
            with self.subTest(name):
                source, output = f"{name}.avi", f"{name}.out.avi"
                run = orvane("apply", "--plugin", in_bin("invert.dll"), "--quiet", win(source), win(output))
                self.assertEqual(0, run.code, run.describe())
                self.assertEqual("25/1", probe(output, "r_frame_rate", count="frames"), "frame rate")
                self.assertEqual("50", probe(output, "nb_read_frames", count="frames"), "frame count")
                self.assertEqual("321,240", probe(output, "width,height", count="frames"), "size")
                self.assertEqual(raw_frames(source, "negate"), raw_frames(output),
                                 "decoded frames differ from ffmpeg's negate")


if __name__ == "__main__":
    unittest.main()
