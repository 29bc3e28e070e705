"""orvane's own lines told apart from what Wine and the platform print on
the same stream; the chatter here is what they printed in this project's runs."""
import unittest

import support  # noqa: F401
from orvane_front import chatter

OWN = [
    "orvane: OUTPUT out.avi exists (--force replaces it)",
    "orvane: warning: INPUT announced 100 frames; 98 arrived",
    "frame 40 of 100 (40%), 38.0 fps, 0:00:02 left",
    "50 frames in 0.08 s (639.6 fps) -> out.avi",
]
CHATTER = [
    "",
    "(wine:11370): GStreamer-CRITICAL **: 11:14:32.010: gst_element_set_state: "
    "assertion 'GST_IS_ELEMENT (element)' failed",
    "ALSA lib confmisc.c:855:(parse_card) cannot find card '0'",
    "0024:err:ole:com_get_class_object class {a2d87a90-51be-4ada-8411-3cdc84b0d89c} not registered",
    "0044:err:winediag:nodrv_CreateWindow L\"The explorer process failed to start.\"",
    "wine: Unhandled page fault on read access to 00000000 at address 7B012345 (thread 0024), starting debugger...",
    "wine: created the configuration directory '/root/.local/share/orvane/wine'",
    "  orvane: indented, so printed by someone else",
]


class IsOrvaneLineTest(unittest.TestCase):
    def test_own_lines(self):
        for line in OWN:
            with self.subTest(line):
                self.assertTrue(chatter.is_orvane_line(line))

    def test_chatter(self):
        for line in CHATTER:
            with self.subTest(line):
                self.assertFalse(chatter.is_orvane_line(line))


if __name__ == "__main__":
    unittest.main()
