"""orvane info's key=value lines read into the frame stream ffmpeg is told
about, and refused when they could not describe one."""
import unittest

import support  # noqa: F401
from orvane_front import info_lines


class ParseTest(unittest.TestCase):
    def test_stream(self):
        text = "width=1920\nheight=1080\nframe_rate=30000/1001\nframe_count=300\nrow_order=bottom-up\naudio=yes\n"
        stream = info_lines.parse(text)
        self.assertEqual((1920, 1080, "30000/1001", 300, True),
                         (stream.width, stream.height, stream.frame_rate, stream.frames, stream.audio))

    def test_refused(self):
        cases = [
            ("no_width", "height=2\nframe_rate=25/1\n", "width"),
            ("zero_height", "width=2\nheight=0\nframe_rate=25/1\n", "0"),
            ("rate_not_exact", "width=2\nheight=2\nframe_rate=29.97\n", "29.97"),
            ("rate_zero", "width=2\nheight=2\nframe_rate=0/1\n", "0/1"),
            ("not_a_number", "width=wide\nheight=2\nframe_rate=25/1\n", "wide"),
        ]
        for name, text, words in cases:
            with self.subTest(name):
                with self.assertRaises(ValueError) as raised:
                    info_lines.parse(text)
                self.assertIn(words, str(raised.exception))

    def test_command_keeps_timeout(self):
        from orvane_front.command_line import CommandLine

        apply = CommandLine(["apply", "--timeout=7", "--plugin", "p", "--", "-in.mp4", "o.mp4"])
        line = info_lines.command_for(apply)
        self.assertEqual([("command", "info"), ("option", "--timeout=7"), ("separator", "--"), ("file", "-in.mp4")],
                         [(argument.kind, argument.text) for argument in line.arguments])


if __name__ == "__main__":
    unittest.main()
