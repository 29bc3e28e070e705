"""INPUT as ffprobe sees it, on small files ffmpeg makes here: the upright
size of a rotated clip, the exact frame count where the container has none
(Matroska, MPEG-TS), the rate, the colour tags and the sound; and what the
user's -ss, -t, -to and -frames:v keep of it."""
import os
import shutil
import subprocess
import tempfile
import unittest

import support  # noqa: F401
from orvane_front import ffmpeg_time, media_probe


def ffmpeg(folder, *args):
    subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", *args], check=True, cwd=folder)


class ProbeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp()
        picture = ["-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25:duration=1"]
        sound = ["-f", "lavfi", "-i", "sine=duration=1"]
        ffmpeg(cls.folder, *picture, *sound, "-c:v", "libx264", "-c:a", "aac", "plain.mp4")
        ffmpeg(cls.folder, "-i", "plain.mp4", "-c", "copy", "-metadata:s:v:0", "rotate=90", "rotated.mp4")
        ffmpeg(cls.folder, *picture, "-c:v", "libx264", "-colorspace", "bt709", "-color_range", "pc", "tagged.mkv")
        ffmpeg(cls.folder, *picture, "-c:v", "mpeg2video", "-f", "mpegts", "stream.ts")
        with open(os.path.join(cls.folder, "words.mp4"), "w") as words:
            words.write("not a video\n")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    def probe(self, name, count=True):
        return media_probe.probe("ffprobe", os.path.join(self.folder, name), count)

    def test_cases(self):
        cases = [
            # file, (width, height, rate, frames, colour space, range, audio codecs)
            ("plain.mp4", (64, 48, "25/1", 25, None, None, ["aac"])),
            ("rotated.mp4", (48, 64, "25/1", 25, None, None, ["aac"])),
            ("tagged.mkv", (64, 48, "25/1", 25, "bt709", "pc", [])),
            ("stream.ts", (64, 48, "25/1", 25, None, "tv", [])),
        ]
        for name, expected in cases:
            with self.subTest(name):
                media = self.probe(name)
                video = media.video
                self.assertEqual(expected, (video.width, video.height, video.frame_rate_text(), video.frames,
                                            video.color_space, video.color_range, media.audio_codecs))

    def test_not_counted_unless_asked(self):
        self.assertIsNone(self.probe("tagged.mkv", count=False).video.frames)

    def test_not_a_video(self):
        for name in ("words.mp4", "missing.mp4"):
            with self.subTest(name):
                with self.assertRaises(media_probe.ProbeFailed):
                    self.probe(name)

    def test_a_name_is_a_file_never_a_protocol(self):
        shutil.copy(os.path.join(self.folder, "plain.mp4"), os.path.join(self.folder, "concat:plain.mp4"))
        self.assertEqual(25, self.probe("concat:plain.mp4").video.frames)


class WindowTest(unittest.TestCase):
    def test_durations(self):
        cases = [("5", 5.0), ("1.5", 1.5), ("250ms", 0.25), ("01:02:03.5", 3723.5), ("02:03", 123.0),
                 ("-1", -1.0), ("soon", None), ("1:2:3:4", None)]
        for text, seconds in cases:
            with self.subTest(text):
                self.assertEqual(seconds, ffmpeg_time.duration(text))

    def test_windows(self):
        cases = [
            ([], (0.0, None, None)),
            (["-ss", "2", "-t", "3"], (2.0, 3.0, None)),
            (["-ss", "2", "-to", "5"], (2.0, 3.0, None)),
            (["-t", "1", "-t", "2"], (0.0, 2.0, None)),
            (["-frames:v", "10", "-c:v", "libx264"], (0.0, None, 10)),
        ]
        for options, window in cases:
            with self.subTest(options):
                self.assertEqual(window, ffmpeg_time.output_window(options))

    def test_expected_frames(self):
        stream = {"width": 64, "height": 48, "avg_frame_rate": "25/1", "r_frame_rate": "25/1", "nb_frames": "250",
                  "duration": "10.0"}
        video = media_probe.Video(stream, [])
        self.assertEqual(250, video.estimated_frames())
        self.assertEqual(50, video.estimated_frames(2.0, 2.0))
        self.assertEqual(25, video.estimated_frames(9.0))


if __name__ == "__main__":
    unittest.main()
