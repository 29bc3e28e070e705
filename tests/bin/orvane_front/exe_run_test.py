"""A child ended by a signal is passed on as a shell reports it (128 + the
signal), not as Python's negative return code, which would leave the front
end with 247 for SIGKILL or 241 for SIGTERM."""
import unittest

import support  # noqa: F401
from orvane_front.exe_run import run
from orvane_front.signals import ForwardedSignals


class Sink:
    def feed(self, data):
        pass

    def close(self):
        pass


class RunTest(unittest.TestCase):
    def test_exit_codes(self):
        cases = [("exit_3", "exit 3", 3), ("sigkill", "kill -KILL $$", 137), ("sigterm", "kill -TERM $$", 143)]
        for name, script, expected in cases:
            with self.subTest(name):
                self.assertEqual(expected, run(["sh", "-c", script], None, Sink(), Sink(), ForwardedSignals()))


if __name__ == "__main__":
    unittest.main()
