"""Lines on a terminal (a pseudo-terminal here) and into a pipe: progress
lines replace each other in place on a terminal only, and anything else
clears the one shown first; a pipe whose reader has gone takes nothing
more, without an error."""
import os
import unittest

import support  # noqa: F401
from orvane_front.screen import Screen

CLEAR = b"\r\x1b[K"


class ScreenTest(unittest.TestCase):
    def written(self, terminal, steps):
        """What reaches the stream after steps, a list of (text, is_progress), then finish()."""
        if terminal:
            reader, writer = os.openpty()  # the terminal side is written, its master read
        else:
            reader, writer = os.pipe()
        stream = os.fdopen(writer, "wb", buffering=0)
        screen = Screen()
        for text, progress in steps:
            screen.line(stream, text, progress)
        screen.finish()
        stream.close()
        data = b""
        while True:
            try:
                chunk = os.read(reader, 4096)
            except OSError:  # a pseudo-terminal's reader ends with EIO
                break
            if not chunk:
                break
            data += chunk
        os.close(reader)
        return data.replace(b"\r\n", b"\n")  # the terminal's own output processing

    def test_cases(self):
        progress = [("frame 1 of 9", True), ("frame 5 of 9", True)]
        cases = [
            ("pipe_keeps_every_line", False, progress + [("9 frames in 1 s", False)],
             b"frame 1 of 9\nframe 5 of 9\n9 frames in 1 s\n"),
            ("terminal_replaces_progress", True, progress + [("9 frames in 1 s", False)],
             b"frame 1 of 9" + CLEAR + b"frame 5 of 9" + CLEAR + b"9 frames in 1 s\n"),
            ("terminal_clears_at_the_end", True, progress, b"frame 1 of 9" + CLEAR + b"frame 5 of 9" + CLEAR),
            ("message_between", True, [("frame 1 of 9", True), ("orvane: warning", False), ("frame 2 of 9", True)],
             b"frame 1 of 9" + CLEAR + b"orvane: warning\nframe 2 of 9" + CLEAR),
        ]
        for name, terminal, steps, expected in cases:
            with self.subTest(name):
                self.assertEqual(expected, self.written(terminal, steps))


class GoneReaderTest(unittest.TestCase):
    def test_lines_stop_quietly(self):
        # `bin/orvane --help | head -3`: head has gone after three lines.
        reader, writer = os.pipe()
        os.close(reader)
        stream = os.fdopen(writer, "wb", buffering=0)
        screen = Screen()
        screen.line(stream, "first")
        screen.line(stream, "frame 1 of 9", progress=True)
        screen.finish()
        # The descriptor now leads nowhere, so the program's last flush is quiet too.
        self.assertEqual(len(b"more"), os.write(writer, b"more"))
        stream.close()


if __name__ == "__main__":
    unittest.main()
