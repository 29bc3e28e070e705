"""orvane replacing INPUT by its own result (`apply --force IN IN`) for every
kind of OUTPUT: an uncompressed AVI (read by orvane's own source), a
Motion-JPEG AVI (read by the platform's splitter) written as an AVI, and a
Matroska file that ffmpeg encodes; each named as it is, through a symbolic
link and through a hard link. Each ends with exit 0 and the name given
holding every frame through the effect, and no temporary file left. The
result is renamed into place, so a hard link's other name keeps the
original; under Wine a symbolic link keeps pointing where it did, at the
file that now holds the result (on Windows the rename replaces the link).
The names reach orvane as win() gives them: a symbolic link resolved.
"""
import filecmp
import os
import shutil
import unittest

from tool_checks import WORK, ffmpeg, fresh_work, in_bin, orvane, probe, raw_frames, win

ORIGINALS = ("raw.avi", "mjpeg.avi", "h264.mkv")
WAYS = ("file", "symlink", "hardlink")


def setUpModule():
    fresh_work()
    source = ("-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=0.4")
    ffmpeg(*source, "-c:v", "rawvideo", "-pix_fmt", "bgr24", "raw.avi")
    ffmpeg(*source, "-c:v", "mjpeg", "mjpeg.avi")
    ffmpeg(*source, "-c:v", "libx264", "-pix_fmt", "yuv420p", "h264.mkv")


def at(name):
    return os.path.join(WORK, name)


class InPlaceTest(unittest.TestCase):
    def test_input_replaced_by_its_result(self):
        negated = raw_frames("raw.avi", "negate")
        for original in ORIGINALS:
            for way in WAYS:
                with self.subTest(f"{way}-{original}"):
                    self.replace_in_place(original, way, negated)

    def replace_in_place(self, original, way, negated):
        """original copied to a file of its own, then replaced by its result
        through the name way gives it (the file, a symlink, a hard link)."""
        case = f"{way}-{original}"
        file = f"file-{case}"
        shutil.copyfile(at(original), at(file))
        name = {"file": file, "symlink": f"link-{case}", "hardlink": f"hard-{case}"}[way]
        if way == "symlink":
            os.symlink(file, at(name))
        elif way == "hardlink":
            os.link(at(file), at(name))
        run = orvane("apply", "-q", "--force", "--plugin", in_bin("invert.dll"), win(name), win(name))
        self.assertEqual(0, run.code, run.describe())
        self.assertEqual("10", probe(name, "nb_read_packets"), f"frames {name} holds")
        self.assertFalse(filecmp.cmp(at(name), at(original), shallow=False), f"{name} is as it was")
        if way == "symlink":
            self.assertTrue(os.path.islink(at(name)) and filecmp.cmp(at(name), at(file), shallow=False),
                            "the link does not point at the result")
        elif way == "hardlink":
            self.assertTrue(filecmp.cmp(at(file), at(original), shallow=False), "the file's other name was changed")
        if original == "raw.avi":
            self.assertEqual(negated, raw_frames(name), "the frames are not those of ffmpeg's negate")
        self.assertEqual([], [entry for entry in os.listdir(WORK) if ".tmp" in entry], "temporary files left")


if __name__ == "__main__":
    unittest.main()
