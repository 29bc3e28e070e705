"""orvane.exe's completion record, the run's one statement of success:
read as exactly `status=complete` and `frames=N`, anything else is none."""
import os
import tempfile
import unittest

import support  # noqa: F401  (bin/ on the path)
from orvane_front.exe_apply import completed_frames


class CompletionRecordTest(unittest.TestCase):
    def test_cases(self):
        cases = [
            # name, the file's bytes (None: no file), frames
            ("as_orvane_exe_writes_it", b"status=complete\r\nframes=50\r\n", 50),
            ("lf", b"status=complete\nframes=50\n", 50),
            ("no_file", None, None),
            ("empty", b"", None),  # made at the start, never completed
            ("status_only", b"status=complete\r\n", None),
            ("cut_short", b"status=complete\r\nframes=50", None),
            ("another_status", b"status=failed\r\nframes=50\r\n", None),
            ("more_lines", b"status=complete\r\nframes=50\r\nframes=51\r\n", None),
            ("no_number", b"status=complete\r\nframes=5x\r\n", None),
            ("not_text", b"status=complete\r\nframes=\xff\r\n", None),
        ]
        with tempfile.TemporaryDirectory() as folder:
            for name, data, frames in cases:
                with self.subTest(name):
                    path = os.path.join(folder, name)
                    if data is not None:
                        with open(path, "wb") as record:
                            record.write(data)
                    self.assertEqual(frames, completed_frames(path))


if __name__ == "__main__":
    unittest.main()
