"""bin/orvane apply claims success only when its own success path has run
to its end: whatever a plug-in, the platform, ffmpeg, orvane.exe or a signal
does, a run that ends any other way says in one line what ended it, exits
with its code, and leaves OUTPUT as it was (here always an earlier file,
replaced only under --force), with no temporary file, worker or child left.
Both decoders: ffmpeg (the filter's status records, the read-back) and the
platform (orvane.exe's completion record, the read-back).

The moments that matter are made, not waited for by luck: the fixture
plug-ins end the process, crash or never return where they are told; a
stand-in ffprobe first on PATH holds the read-back of the finished file
(the front end's last step before the rename) until the test has done its
part there: sent a signal, or made the folder unwritable.

Environment: ORVANE_TEST_SCRATCH (see runs.py), ORVANE_TEST_BIN (the win32
tree's bin/, with the fixture plug-ins). This test kills its prefix's
wineserver: it has a prefix of its own.
"""
import contextlib
import os
import shutil
import signal
import stat
import subprocess
import sys
import threading
import time
import unittest

from runs import DATA, ORVANE, WORK, Run, ffmpeg, folder_entries, orvane, processes_naming, read

TEST_BIN = os.environ.get("ORVANE_TEST_BIN") or sys.exit("ORVANE_TEST_BIN is not set")
FAKE_BIN = os.path.join(WORK, "fake-bin")
READ_BACK_HELD = os.path.join(WORK, "read-back-held")
EARLIER = b"an earlier OUTPUT, which only a successful run replaces\n"
FRAMES = 100
SLOW = {"ORVANE_SLOW_FRAME_MS": "50"}  # 100 frames in 5 s: long enough to be interrupted

# ffprobe as the front end runs it, but for the read-back of a temporary
# file, which it holds: it notes that it has begun (READ_BACK_HELD), then
# waits for the file ORVANE_TEST_GO and does its work, or without one
# sleeps until a signal ends it (with ORVANE_TEST_DEAF, only SIGKILL can).
STAND_IN_FFPROBE = r'''#!/usr/bin/env python3
import os, signal, sys, time
if not any(".orvane-" in argument for argument in sys.argv[1:]):
    os.execv(REAL_FFPROBE, ["ffprobe"] + sys.argv[1:])
if os.environ.get("ORVANE_TEST_DEAF"):
    for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, signal.SIG_IGN)
open(os.environ["ORVANE_TEST_READ_BACK_HELD"], "w").close()
go = os.environ.get("ORVANE_TEST_GO")
deadline = time.monotonic() + 120
while time.monotonic() < deadline and not (go and os.path.exists(go)):
    time.sleep(0.05)
os.execv(REAL_FFPROBE, ["ffprobe"] + sys.argv[1:])
'''


def fixture(name):
    return os.path.join(TEST_BIN, name + ".dll")


def clip(decoder):
    """INPUT for a decoder: for the platform's, without sound, which its AVI OUTPUT drops with a note."""
    return "clip.avi" if decoder == "platform" else "clip.mp4"


def temporary_of(output, pid):
    return os.path.join(WORK, f"{output}.orvane-{pid}.tmp{os.path.splitext(output)[1]}")


def wait_for(what, seconds=60.0):
    deadline = time.monotonic() + seconds
    while not what():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.05)
    return True


class Started:
    """bin/orvane started in a session of its own (as a terminal's job), its
    standard error gathered as it comes."""

    def __init__(self, *args, env=None):
        environ = dict(os.environ, XDG_DATA_HOME=DATA)
        environ.pop("ORVANE_PLUGIN_PATH", None)
        environ.update(env or {})
        self.child = subprocess.Popen([ORVANE, *args], cwd=WORK, env=environ, stdin=subprocess.DEVNULL,
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True)
        self._err = b""
        self._out = b""
        self._threads = [threading.Thread(target=self._gather, args=(self.child.stderr, "_err")),
                         threading.Thread(target=self._gather, args=(self.child.stdout, "_out"))]
        for thread in self._threads:
            thread.start()

    def _gather(self, stream, name):
        for chunk in iter(lambda: stream.read1(65536), b""):
            setattr(self, name, getattr(self, name) + chunk)

    @property
    def pid(self):
        return self.child.pid

    def wait_for_frames(self):
        """Until a progress line shows frames going through the effect (on
        stderr, or orvane.exe's on stdout); False when the run ended first."""
        progress = (lambda: b"\nframe " in b"\n" + self._err or b"\nframe " in b"\n" + self._out
                    or self.child.poll() is not None)
        return wait_for(progress) and self.child.poll() is None

    def send(self, number, whole_session=False):
        if whole_session:
            os.killpg(self.child.pid, number)  # a Ctrl-C typed at the terminal reaches every process of the job
        else:
            self.child.send_signal(number)

    def finish(self, timeout=60):
        """How the run ended; one still running after timeout seconds is killed."""
        try:
            code = self.child.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.child.kill()
            code = self.child.wait()
        for thread in self._threads:
            thread.join()
        self.child.stdout.close()
        self.child.stderr.close()
        return Run(subprocess.CompletedProcess(self.child.args, code, self._out, self._err))

    def close(self):
        """For a test that failed before finish: nothing of the run left."""
        if not self.child.stdout.closed:
            self.finish(timeout=0)


def start(test, *args, env=None):
    run = Started(*args, env=env)
    test.addCleanup(run.close)
    return run


@contextlib.contextmanager
def unwritable(folder):
    """folder, which no one can add to, rename in or remove from: read-only
    (or, for root, whom permissions do not stop, immutable)."""
    if os.geteuid() == 0:
        if subprocess.run(["chattr", "+i", folder], stderr=subprocess.DEVNULL).returncode != 0:
            raise unittest.SkipTest(f"this file system cannot make {folder} immutable (chattr +i), and root "
                                    "writes to read-only folders")
        try:
            yield
        finally:
            subprocess.run(["chattr", "-i", folder], check=True)
    else:
        os.chmod(folder, stat.S_IRUSR | stat.S_IXUSR)
        try:
            yield
        finally:
            os.chmod(folder, stat.S_IRWXU)


def dead_pid():
    """The process id of a process that has ended."""
    child = subprocess.Popen(["true"])
    child.wait()
    return child.pid


def setUpModule():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(FAKE_BIN)
    os.makedirs(DATA, exist_ok=True)
    with open(os.path.join(FAKE_BIN, "ffprobe"), "w") as script:
        script.write(STAND_IN_FFPROBE.replace("REAL_FFPROBE", repr(shutil.which("ffprobe"))))
    os.chmod(os.path.join(FAKE_BIN, "ffprobe"), 0o755)
    ffmpeg("-f", "lavfi", "-i", f"testsrc2=size=160x120:rate=25:duration={FRAMES // 25}",
           "-f", "lavfi", "-i", f"sine=duration={FRAMES // 25}", "-c:v", "libx264", "-pix_fmt", "yuv420p",
           "-c:a", "aac", "clip.mp4")
    ffmpeg("-f", "lavfi", "-i", f"testsrc2=size=160x120:rate=25:duration={FRAMES // 25}", "-pix_fmt", "bgr24",
           "-c:v", "rawvideo", "clip.avi")


class FailedRunTest(unittest.TestCase):
    """What every failed run leaves: OUTPUT as it was, the folder as before (self.before)."""

    def earlier_output(self, output):
        with open(os.path.join(WORK, output), "wb") as earlier:
            earlier.write(EARLIER)

    def assertNothingCommitted(self, run, output, code, words):
        self.assertEqual(code, run.code, run.describe())
        said = [line for line in run.messages if not line.startswith("orvane: note:")]
        self.assertEqual(1, len(said), run.describe())
        self.assertTrue(said[0].startswith("orvane: "), run.describe())
        self.assertIn(words, said[0])
        self.assertNotIn(b" frames in ", run.out, "no summary")
        self.assertEqual(EARLIER, read(os.path.join(WORK, output)), "OUTPUT as it was")
        self.assertEqual(self.before, folder_entries("."), "no temporary file left")


class PluginEndsTheRunTest(FailedRunTest):
    """A plug-in that ends the process or crashes, anywhere: exit 12 with the call, never a shorter OUTPUT."""

    CASES = [
        # name, decoder, OUTPUT, crash_plugin's settings, words of the line
        ("exit_process_at_frame_50", "ffmpeg", "e1.mp4", {"ORVANE_CRASH_HOW": "ExitProcess"},
         "ended the process in FF_PROCESSFRAME after 50 frames: it called ExitProcess(0)"),
        ("terminate_process", "ffmpeg", "e2.avi", {"ORVANE_CRASH_HOW": "TerminateProcess"}, "TerminateProcess"),
        ("exit_process_while_loading", "ffmpeg", "e3.mp4",
         {"ORVANE_CRASH_HOW": "ExitProcess", "ORVANE_CRASH_IN": "FF_INSTANTIATE"},
         "ended the process in FF_INSTANTIATE"),
        ("exit_3", "ffmpeg", "e4.mkv", {"ORVANE_CRASH_HOW": "exit"}, "it called exit(3)"),
        ("stack_overflow", "ffmpeg", "e5.avi", {"ORVANE_CRASH_HOW": "stack_overflow"}, "stack overflow"),
        # After every frame has gone through: a plug-in's crash all the same.
        ("crash_while_let_go", "ffmpeg", "e6.mp4", {"ORVANE_CRASH_IN": "FF_DEINSTANTIATE"},
         "crashed in FF_DEINSTANTIATE"),
        ("exit_process_at_frame_50_platform", "platform", "e7.mp4", {"ORVANE_CRASH_HOW": "ExitProcess"},
         "it called ExitProcess(0)"),
        ("exit_process_while_loading_platform", "platform", "e8.avi",
         {"ORVANE_CRASH_HOW": "ExitProcess", "ORVANE_CRASH_IN": "FF_INSTANTIATE"}, "in FF_INSTANTIATE"),
    ]

    def test_cases(self):
        for name, decoder, output, env, words in self.CASES:
            with self.subTest(name):
                self.earlier_output(output)
                self.before = folder_entries(".")
                run = orvane("apply", "--decode", decoder, "--force", "--plugin", fixture("crash_plugin"),
                             clip(decoder), output, env=dict(env, ORVANE_CRASH_AFTER="50"))
                self.assertNothingCommitted(run, output, 12, words)
                self.assertEqual([], processes_naming(fixture("crash_plugin")), "no worker left")


class KilledDuringTheRunTest(FailedRunTest):
    """What the run stands on, ended under it: Wine (wineserver -k), ffmpeg, orvane.exe."""

    CASES = [
        # name, decoder, INPUT, OUTPUT, what is ended, exit code, words of the line
        ("wine_under_the_worker", "ffmpeg", "clip.mp4", "k1.mp4", "wine", 1, "the worker of plug-in"),
        ("wine_under_orvane_exe", "platform", "clip.avi", "k2.avi", "wine", 1,
         "without stating that the run completed"),
        ("wine_under_orvane_exe_encoding", "platform", "clip.avi", "k3.mp4", "wine", 1,
         "without stating that the run completed"),
        ("ffmpeg", "ffmpeg", "clip.mp4", "k4.mp4", "child", 137, "ffmpeg was killed by signal 9 (SIGKILL)"),
        # orvane.exe has said something already: that its AVI drops INPUT's sound.
        ("orvane_exe_after_a_note", "platform", "clip.mp4", "k5.avi", "child", 137,
         "orvane.exe was killed by signal 9 (SIGKILL)"),
    ]

    def test_cases(self):
        for name, decoder, source, output, ended, code, words in self.CASES:
            with self.subTest(name):
                self.earlier_output(output)
                self.before = folder_entries(".")
                run = start(self, "apply", "--decode", decoder, "-y", "--plugin", fixture("slow_plugin"), source,
                            output, env=SLOW)
                self.assertTrue(run.wait_for_frames(), "the run ended before it could be cut short")
                if ended == "wine":
                    environ = dict(os.environ, WINEPREFIX=os.path.join(DATA, "orvane", "wine"))
                    subprocess.run(["wineserver", "-k"], env=environ, check=True)
                else:
                    # ffmpeg, or orvane.exe: the one child that writes the temporary file.
                    children = processes_naming(temporary_of(output, run.pid), wait=0)
                    self.assertEqual(1, len(children), children)
                    os.kill(children[0], signal.SIGKILL)
                self.assertNothingCommitted(run.finish(), output, code, words)
                self.assertEqual([], processes_naming(fixture("slow_plugin")), "no worker left")
                self.assertEqual([], processes_naming(temporary_of(output, run.pid)), "no encoder left")


class SignalAtTheReadBackTest(FailedRunTest):
    """A signal while the finished file is read back, the last step before the rename, wins over the commit."""

    CASES = [
        # name, decoder, OUTPUT, signal, to the whole session (a Ctrl-C typed at the terminal), how many,
        # ffprobe ignores the first, exit code, words of the line
        ("ctrl_c", "ffmpeg", "s1.mp4", signal.SIGINT, False, 1, False, 130, "interrupted (Ctrl-C)"),
        ("sigterm", "ffmpeg", "s2.mkv", signal.SIGTERM, False, 1, False, 143, "terminated (SIGTERM)"),
        ("ctrl_c_at_the_terminal", "ffmpeg", "s3.mp4", signal.SIGINT, True, 1, False, 130, "interrupted (Ctrl-C)"),
        ("second_ctrl_c_ends_what_the_first_did_not", "ffmpeg", "s4.avi", signal.SIGINT, False, 2, True, 130,
         "interrupted (Ctrl-C)"),
        ("sighup_platform", "platform", "s5.avi", signal.SIGHUP, False, 1, False, 129, "hung up (SIGHUP)"),
        ("ctrl_c_at_the_terminal_platform", "platform", "s6.avi", signal.SIGINT, True, 1, False, 130,
         "interrupted (Ctrl-C)"),
    ]

    def test_cases(self):
        for name, decoder, output, number, whole_session, times, deaf, code, words in self.CASES:
            with self.subTest(name):
                self.earlier_output(output)
                self.before = folder_entries(".")
                with contextlib.suppress(FileNotFoundError):
                    os.unlink(READ_BACK_HELD)
                env = {"PATH": FAKE_BIN + os.pathsep + os.environ["PATH"], "ORVANE_TEST_READ_BACK_HELD": READ_BACK_HELD}
                if deaf:
                    env["ORVANE_TEST_DEAF"] = "1"
                run = start(self, "apply", "--decode", decoder, "-y", "--plugin", "invert", clip(decoder), output,
                            env=env)
                self.assertTrue(wait_for(lambda: os.path.exists(READ_BACK_HELD)), "the read-back never began")
                for _ in range(times):
                    run.send(number, whole_session)
                    time.sleep(0.2)
                self.assertNothingCommitted(run.finish(), output, code, words)
                self.assertEqual([], processes_naming(temporary_of(output, run.pid)), "no ffprobe left")


class StoppingTest(FailedRunTest):
    """Ctrl-C while the run cannot end by itself (ffmpeg's filter, or orvane.exe, waits on a plug-in that
    never returns, with --timeout 0, as an encoder busy flushing would): it ends all the same, and a
    second Ctrl-C ends it at once."""

    def test_cases(self):
        for decoder, times in (("ffmpeg", 1), ("ffmpeg", 2), ("platform", 2)):
            with self.subTest(f"{decoder}_ctrl_c_{times}_times"):
                output = f"stop-{decoder}-{times}.mp4"
                self.earlier_output(output)
                self.before = folder_entries(".")
                run = start(self, "apply", "--decode", decoder, "-y", "--timeout", "0", "--plugin",
                            fixture("slow_plugin"), clip(decoder), output, env={"ORVANE_SLOW_HANG_AFTER": "3"})
                self.assertTrue(wait_for(lambda: processes_naming(fixture("slow_plugin"), wait=0)),
                                "no worker came up")
                time.sleep(1.0)  # into the plug-in's endless frame (a guard, not a measurement)
                for _ in range(times):
                    run.send(signal.SIGINT)
                    time.sleep(0.2)
                self.assertNothingCommitted(run.finish(), output, 130, "interrupted (Ctrl-C)")
                self.assertEqual([], processes_naming(fixture("slow_plugin")), "no worker left")
                self.assertEqual([], processes_naming(temporary_of(output, run.pid)), "no ffmpeg or orvane.exe left")


class LeftoverTest(unittest.TestCase):
    """What a run cannot remove itself."""

    def test_a_killed_run_costs_one_file_until_the_next_run(self):
        others = [f"again.mp4.orvane-{os.getpid()}.tmp.mp4",  # its owner lives: this test
                  f"another.mp4.orvane-{dead_pid()}.tmp.mp4"]  # another OUTPUT's
        for name in others:
            with open(os.path.join(WORK, name), "wb"):
                pass
        before = folder_entries(".")
        run = start(self, "apply", "--plugin", fixture("slow_plugin"), "clip.mp4", "again.mp4", env=SLOW)
        self.assertTrue(run.wait_for_frames(), "the run ended before it could be killed")
        temporary = temporary_of("again.mp4", run.pid)
        run.send(signal.SIGKILL)
        run.finish()
        self.assertEqual([], processes_naming(temporary, wait=10), "ffmpeg ends with the front end")
        self.assertEqual([], processes_naming(fixture("slow_plugin")), "and its worker")
        self.assertEqual(sorted(before + [os.path.basename(temporary)]), folder_entries("."))

        again = orvane("apply", "-q", "--plugin", "invert", "clip.mp4", "again.mp4")
        self.assertEqual(0, again.code, again.describe())
        self.assertEqual(sorted(before + ["again.mp4"]), folder_entries("."), "the dead run's file went, no other")
        for name in others + ["again.mp4"]:
            os.unlink(os.path.join(WORK, name))

    def test_a_folder_that_becomes_unwritable(self):
        cases = [
            # name, decoder, OUTPUT, what happens to its folder, the temporary file stays
            ("read_only", "ffmpeg", "u1.mp4", "unwritable", True),
            ("read_only_platform", "platform", "u2.avi", "unwritable", True),
            ("output_is_now_a_folder", "ffmpeg", "u3.mp4", "folder", False),
        ]
        for name, decoder, output, change, stays in cases:
            with self.subTest(name):
                folder = os.path.join(WORK, name)
                os.makedirs(folder)
                go = os.path.join(WORK, name + ".go")
                with contextlib.suppress(FileNotFoundError):
                    os.unlink(READ_BACK_HELD)
                env = {"PATH": FAKE_BIN + os.pathsep + os.environ["PATH"], "ORVANE_TEST_READ_BACK_HELD": READ_BACK_HELD,
                       "ORVANE_TEST_GO": go}
                run = start(self, "apply", "--decode", decoder, "-y", "--plugin", "invert", "clip.avi",
                            f"{name}/{output}", env=env)
                self.assertTrue(wait_for(lambda: os.path.exists(READ_BACK_HELD)), "the read-back never began")
                temporary = f"{name}/{output}.orvane-{run.pid}.tmp{os.path.splitext(output)[1]}"
                if change == "folder":
                    os.makedirs(os.path.join(folder, output))
                    finished = self._go(run, go)
                    entries = [output]
                else:
                    with unwritable(folder):
                        finished = self._go(run, go)
                    entries = [os.path.basename(temporary)]
                self.assertEqual(10, finished.code, finished.describe())
                self.assertEqual(1, len(finished.messages), finished.describe())
                self.assertIn(f"cannot move the finished file to OUTPUT {name}/{output}", finished.messages[0])
                self.assertEqual(stays, temporary in finished.messages[0], "the file left is named, and only it")
                self.assertEqual(entries, sorted(os.listdir(folder)))

    @staticmethod
    def _go(run, go):
        open(go, "w").close()
        return run.finish()


class StandardOutputTest(unittest.TestCase):
    """OUTPUT -: every frame and nothing else, or a failure."""

    def test_a_printing_plugin_reaches_no_frame(self):
        expected = subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-i", "clip.avi", "-f", "rawvideo",
                                   "-pix_fmt", "bgr24", "-"], cwd=WORK, stdout=subprocess.PIPE, check=True).stdout
        for decoder in ("ffmpeg", "platform"):
            with self.subTest(decoder):
                run = orvane("apply", "-q", "--decode", decoder, "--plugin", fixture("chatty_plugin"), "clip.avi", "-")
                self.assertEqual(0, run.code, run.describe())
                self.assertEqual(len(expected), len(run.out))
                self.assertTrue(expected == run.out, "the frames, and nothing else")
                self.assertEqual([], run.messages, run.describe())

    def test_a_reader_that_goes_early(self):
        for decoder in ("ffmpeg", "platform"):
            with self.subTest(decoder):
                environ = dict(os.environ, XDG_DATA_HOME=DATA)
                pipeline = subprocess.run(
                    ["bash", "-c", '"$@" | head -c 100000 >/dev/null; echo "${PIPESTATUS[0]}"', "bash", ORVANE,
                     "apply", "-q", "--decode", decoder, "--plugin", "invert", "clip.avi", "-"],
                    cwd=WORK, env=environ, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                self.assertEqual(b"10\n", pipeline.stdout, pipeline.stderr)
                lines = pipeline.stderr.decode().splitlines()
                self.assertEqual(1, len(lines), lines)
                self.assertIn("standard output was closed", lines[0])


if __name__ == "__main__":
    unittest.main()
