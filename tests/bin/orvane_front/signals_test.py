"""Signals while children run: the first one interrupts every child, a
second ends them at once (SIGKILL, also for an ffmpeg flushing a slow
encoder that ignores SIGINT, or an orvane.exe still stopping), and
orvane.exe's words for its Ctrl-C are put as the signal that came."""
import signal
import subprocess
import time
import unittest

import support  # noqa: F401
from orvane_front.signals import ForwardedSignals


def deaf_child():
    """A child that ignores SIGINT, SIGTERM and SIGHUP, as ffmpeg finishing a file does."""
    child = subprocess.Popen(["sh", "-c", "trap '' INT TERM HUP; echo ready; exec sleep 30"], stdout=subprocess.PIPE)
    child.stdout.readline()  # its traps are set
    return child


class ForwardedSignalsTest(unittest.TestCase):
    def test_second_signal_kills_a_child_the_first_could_not_stop(self):
        signals = ForwardedSignals()
        child = deaf_child()
        try:
            signals.add(child.pid)
            signals._handle(signal.SIGINT, None)
            time.sleep(0.2)
            self.assertIsNone(child.poll(), "the first signal is an interrupt, which this child ignores")
            signals._handle(signal.SIGINT, None)
            self.assertEqual(-signal.SIGKILL, child.wait(timeout=5))
        finally:
            if child.poll() is None:
                child.kill()
            child.wait()
            child.stdout.close()

    def test_a_child_with_its_own_interrupt_gets_it_first_then_sigkill(self):
        # orvane.exe: a Ctrl-C on its console, which Wine may hold back while the first is handled.
        signals = ForwardedSignals()
        calls = []
        child = deaf_child()
        try:
            signals.add(child.pid, interrupt=lambda: calls.append("Ctrl-C"))
            signals._handle(signal.SIGTERM, None)
            self.assertEqual(["Ctrl-C"], calls)
            self.assertIsNone(child.poll())
            signals._handle(signal.SIGINT, None)
            self.assertEqual(-signal.SIGKILL, child.wait(timeout=5))
            self.assertEqual(["Ctrl-C"], calls)
            self.assertEqual(signal.SIGTERM, signals.received, "the first signal is the one the front end exits by")
        finally:
            if child.poll() is None:
                child.kill()
            child.wait()
            child.stdout.close()

    def test_ctrl_c_words_follow_the_signal_that_came(self):
        line = "orvane: interrupted (Ctrl-C): stopped at once, since ..."
        cases = [
            ("ctrl_c", signal.SIGINT, line),
            ("sigterm", signal.SIGTERM, "orvane: terminated (SIGTERM): stopped at once, since ..."),
            ("sighup", signal.SIGHUP, "orvane: hung up (SIGHUP): stopped at once, since ..."),
            ("none", None, line),
        ]
        for name, number, expected in cases:
            with self.subTest(name):
                signals = ForwardedSignals()
                signals.received = number
                self.assertEqual(expected, signals.reworded(line))
                self.assertEqual("orvane: OUTPUT x exists", signals.reworded("orvane: OUTPUT x exists"))


if __name__ == "__main__":
    unittest.main()
