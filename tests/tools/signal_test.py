"""orvane stopped from outside while it writes, as a user or a service
manager stops it: Ctrl-C typed on its terminal (which Wine hands to the
console control handler), SIGTERM and SIGKILL (with which Wine ends the
process without running any of its code), on an AVI OUTPUT and on one that
ffmpeg encodes, Ctrl-C while the plug-in never returns from a frame, and
Ctrl-C while a slow ffmpeg finishes OUTPUT (one that would take a minute,
deaf to signals: orvane ends it at once rather than wait). And stopped from
inside: a plug-in that ends the process at frame 50 of an encoded OUTPUT.
Ctrl-C is typed into a pseudo-terminal that is the process's controlling
terminal, as in a shell: 64-bit Wine hands a SIGINT sent with kill(1) to
nobody, while the typed one reaches both bitnesses. Each time the exit
status is the documented one, an existing OUTPUT is left as it was, and
nothing is left behind: no temporary file beside OUTPUT, no private folder
of ffmpeg's, no ffmpeg still running, no completion record.
"""
import fcntl
import glob
import os
import pty
import re
import signal
import subprocess
import termios
import time
import unittest

from tool_checks import BIN, WINE_ENVIRONMENT, WORK, ffmpeg, fresh_work, in_bin, win, wine_env, wine_temp_entries

ORVANE = os.path.join(BIN, "orvane.exe")
EARLIER = "an earlier result\n"

# An ffmpeg that reads every frame, then takes a minute to finish, deaf to
# Ctrl-C, SIGHUP and SIGTERM (as a slow preset on a long input can be).
SLOW_FFMPEG = """#!/bin/sh
trap '' INT HUP TERM
while [ $# -gt 0 ] && [ "$1" != -i ]; do shift; done
cat "$2" >/dev/null
touch "%s/finishing"
exec sleep 60
"""


def setUpModule():
    fresh_work()
    ffmpeg("-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=4", "-c:v", "rawvideo", "-pix_fmt", "bgr24",
           "in.avi")
    with open(os.path.join(WORK, "slow_ffmpeg"), "w") as script:
        script.write(SLOW_FFMPEG % WORK)
    os.chmod(os.path.join(WORK, "slow_ffmpeg"), 0o755)


def own_terminal():
    os.setsid()
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


def run_and_stop(stop, pattern, command, env):
    """Runs command with a pseudo-terminal as its controlling terminal and
    standard input (stdout to out.txt, stderr to err.txt), waits until a file
    matching pattern exists and half a second more, then types Ctrl-C (INT)
    or sends the signal (NONE: neither); gives the exit status as a shell
    reports it and the seconds from the stop to the end."""
    master, slave = pty.openpty()
    with open(os.path.join(WORK, "out.txt"), "w") as out, open(os.path.join(WORK, "err.txt"), "w") as err:
        process = subprocess.Popen(command, stdin=slave, stdout=out, stderr=err, preexec_fn=own_terminal, cwd=WORK,
                                   env=env)
    os.close(slave)
    try:
        deadline = time.time() + 30
        while stop != "NONE" and not glob.glob(pattern):
            if time.time() > deadline or process.poll() is not None:
                raise AssertionError(f"no {pattern} appeared (exit {process.poll()})")
            time.sleep(0.05)
        if stop != "NONE":
            time.sleep(0.5)  # frames are flowing now
        stopped = time.time()
        if stop == "INT":
            os.write(master, b"\x03")
        elif stop != "NONE":
            os.kill(process.pid, getattr(signal, "SIG" + stop))
        try:
            code = process.wait(30)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
            raise AssertionError("did not end within 30 s")
        return (128 - code if code < 0 else code), int(time.time() - stopped)
    finally:
        os.close(master)


def left_behind():
    """Temporary files beside OUTPUT, ffmpeg's private folders, processes run from WORK."""
    running = subprocess.run(["pgrep", "-f", WORK + "/"], stdout=subprocess.PIPE).stdout.decode().split()
    return [entry for entry in os.listdir(WORK) if ".tmp" in entry] + wine_temp_entries() + running


class SignalTest(unittest.TestCase):
    def test_stopped_runs_end_with_their_status_and_leave_nothing(self):
        slow_hang = {"ORVANE_SLOW_HANG_AFTER": "5"}
        slow_ffmpeg = {"ORVANE_SLOW_FRAME_MS": "1", "ORVANE_FFMPEG": os.path.join(WORK, "slow_ffmpeg")}
        crash = {"ORVANE_CRASH_HOW": "ExitProcess", "ORVANE_CRASH_AFTER": "50"}
        for stop, output, status, line, env, options in (
                ("INT", "out.avi", 130, r"interrupted \(Ctrl-C\)", {}, {}),
                ("TERM", "out.avi", 143, "", {}, {}),
                ("KILL", "out.avi", 137, "", {}, {}),
                ("INT", "out.avi", 130,
                 r"interrupted \(Ctrl-C\): stopped at once, since the plug-in .*slow_plugin.dll has not returned",
                 slow_hang, {}),
                ("INT", "out.mkv", 130, r"interrupted \(Ctrl-C\)", {}, {}),
                ("TERM", "out.mkv", 143, "", {}, {}),
                ("KILL", "out.mkv", 137, "", {}, {}),
                ("INT", "out.mkv", 130, r"interrupted \(Ctrl-C\)", slow_ffmpeg,
                 {"when": os.path.join(WORK, "finishing"), "within": 5}),
                ("NONE", "out.mp4", 12,
                 "the plug-in .*crash_plugin.dll ended the process in FF_PROCESSFRAME after 50 frames: "
                 r"it called ExitProcess\(0\)", crash, {"plugin": in_bin("crash_plugin.dll")})):
            with self.subTest(f"{stop} {output} {status}"):
                self.stop(stop, output, status, line, env, **options)

    def stop(self, stop, output, expected, line, env, when=None, within=None, plugin=None):
        """Starts apply over an existing OUTPUT, stops it once frames are being
        written (or once the file when names appears; within seconds, when
        given), and checks what is left. The plug-in is the slow one, or plugin."""
        with open(os.path.join(WORK, output), "w") as existing:
            existing.write(EARLIER)
        environment = dict(WINE_ENVIRONMENT, ORVANE_SLOW_FRAME_MS="40")
        environment.update(env)
        command = wine_env.command(ORVANE, ["apply", "--force", "--plugin", plugin or in_bin("slow_plugin.dll"),
                                            "--completion-record", win("record.txt"), win("in.avi"), win(output)])
        status, seconds = run_and_stop(stop, when or os.path.join(WORK, output + ".orvane-*.tmp*"), command,
                                       environment)
        with open(os.path.join(WORK, "err.txt"), errors="replace") as err:
            lines = [text for text in err.read().replace("\r\n", "\n").splitlines() if text.startswith("orvane")]
        self.assertEqual(expected, status, f"exit status: {lines}")
        if line:
            self.assertEqual(1, len(lines), f"not one line: {lines}")
            self.assertTrue(re.match("orvane: " + line, lines[0]), lines)
        with open(os.path.join(WORK, output)) as kept:
            self.assertEqual(EARLIER, kept.read(), "OUTPUT was changed")
        self.assertFalse(os.path.exists(os.path.join(WORK, "record.txt")), "a completion record was left")
        if within is not None:
            self.assertLess(seconds, within, "seconds from the stop to the end")
        # ffmpeg's helper script leaves within a few tenths of a second once orvane is gone.
        for _ in range(50):
            if not left_behind():
                break
            time.sleep(0.1)
        self.assertEqual([], left_behind(), "left behind")


if __name__ == "__main__":
    unittest.main()
