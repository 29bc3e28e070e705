"""orvane.so in the programs people host frei0r effects in, run as black
boxes through their command lines: ffmpeg's frei0r filter, GStreamer's
frei0r elements and MLT's melt. Each runs a fixture plug-in of
tests/fixture_plugins (its Windows DLL) through orvane.so and a worker under
Wine; the frames must equal the plug-in applied directly (its native build,
loaded here with ctypes) to the host's own frames, byte for byte. Then the
worker under faults, one row each: a crash (in a frame, or while loading), a
plug-in that ends the process, one that never returns, one that is not
there, one refused before the frame size is known, a parameter it does not
have, a worker that will not end, a worker killed, a host ending the
instance mid-run, two instances at once. Each must end with no hang, no
worker left, at most one `orvane:` line and the right status records. The
frames and the faults are also run with the worker bin/orvane apply starts
before the host makes the instance (the front end's own code), handed over
to it.

Clips are 64x48 BGRA (lossless, so every host hands the plug-in exactly the
bytes of the clip); a few frames each.

Environment: ORVANE_TEST_SCRATCH, a folder to fill (the Wine prefix lives in
its data/ subfolder, kept between runs); ORVANE_TEST_NATIVE_BIN, the native
tree's bin/ (the fixtures' .so); ORVANE_TEST_WIN32_BIN and
ORVANE_TEST_WIN64_BIN, the Windows trees' bin/ (their DLLs). dist/ of the
repository holds orvane.so and both workers (scripts/test installs it).
"""
import ctypes
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import uuid

HERE = os.path.dirname(os.path.realpath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "bin"))
sys.dont_write_bytecode = True
from orvane_front import handed_worker, main as front_end, plugin_lookup, status_records, wine_prefix  # noqa: E402
from orvane_front.layout import Layout  # noqa: E402

FREI0R_PATH = os.path.join(ROOT, "dist", "frei0r-1")


def setting(name):
    return os.environ.get(name) or sys.exit(name + " is not set")


SCRATCH = setting("ORVANE_TEST_SCRATCH")
NATIVE_BIN = setting("ORVANE_TEST_NATIVE_BIN")
WIN32_BIN = setting("ORVANE_TEST_WIN32_BIN")
WIN64_BIN = setting("ORVANE_TEST_WIN64_BIN")
WORK = os.path.join(SCRATCH, "work")
WIDTH, HEIGHT, FRAMES = 64, 48, 5
FRAME_BYTES = WIDTH * HEIGHT * 4
MARK = "ORVANE_TEST_MARK"  # set to this run's own value in every host run, to find its workers


def dll(name, tree=WIN32_BIN):
    return os.path.join(tree, name + ".dll")


class FreeFramePlugin:
    """A native FreeFrame plug-in called directly: the reference."""

    FF_INITIALISE, FF_DEINITIALISE, FF_PROCESSFRAME, FF_INSTANTIATE, FF_DEINSTANTIATE = 1, 2, 3, 11, 12

    def __init__(self, path):
        self._library = ctypes.CDLL(path)
        self._main = self._library.plugMain
        self._main.restype = ctypes.c_size_t
        self._main.argtypes = [ctypes.c_uint32, ctypes.c_size_t, ctypes.c_size_t]

    def applied(self, frames, width=WIDTH):
        """BGRA frames (top-down) through the plug-in as the filter hands it
        frames: bottom-up packed 24-bit rows; alpha kept."""
        assert self._main(self.FF_INITIALISE, 0, 0) == 0
        info = (ctypes.c_uint32 * 4)(width, HEIGHT, 1, 2)  # 24-bit, bottom-up
        instance = self._main(self.FF_INSTANTIATE, ctypes.addressof(info), 0)
        out = bytearray()
        frame_bytes = width * HEIGHT * 4
        for start in range(0, len(frames), frame_bytes):
            frame = frames[start:start + frame_bytes]
            rows = [frame[y * width * 4:(y + 1) * width * 4] for y in range(HEIGHT)]
            bgr = b"".join(bytes(b for i, b in enumerate(row) if i % 4 != 3) for row in reversed(rows))
            buffer = ctypes.create_string_buffer(bgr, len(bgr))
            self._main(self.FF_PROCESSFRAME, ctypes.addressof(buffer), instance)
            done = buffer.raw
            for y in range(HEIGHT):
                bgr_row = done[(HEIGHT - 1 - y) * width * 3:(HEIGHT - y) * width * 3]
                alpha_row = rows[y][3::4]
                for x in range(width):
                    out += bgr_row[x * 3:x * 3 + 3] + alpha_row[x:x + 1]
        self._main(self.FF_DEINSTANTIATE, 0, instance)
        self._main(self.FF_DEINITIALISE, 0, 0)
        return bytes(out)


def read(path):
    with open(path, "rb") as opened:
        return opened.read()


class HostRun:
    """One host command: its exit code, orvane's lines on stderr, the status
    records. With `handed`, a plug-in file, the host is given a worker for it
    started as bin/orvane apply starts one, and no way to start its own
    (ORVANE_FRONT names no program): an instance that does not take the
    worker fails."""

    def __init__(self, command, env=None, interrupt_after_up=False, kill_worker_after_up=False, handed=None,
                 own_workers_too=False):
        self.status_path = os.path.join(WORK, "status-%s" % uuid.uuid4().hex)
        environ = dict(os.environ, FREI0R_PATH=FREI0R_PATH, ORVANE_STATUS=self.status_path,
                       XDG_DATA_HOME=os.path.join(SCRATCH, "data"), **{MARK: RUN_MARK})
        environ.update(env or {})
        worker = None
        if handed:
            found, tree = plugin_lookup.resolve(handed, Layout(), environ)
            worker = handed_worker.start(found, tree, Layout(), wine_prefix.ensure(environ), environ,
                                         front_end._worker_environment)
            if not own_workers_too:
                environ["ORVANE_FRONT"] = os.path.join(WORK, "no front end")
        fds, variables = worker.handover() if worker else ((), {})
        process = subprocess.Popen(command, cwd=WORK, env=dict(environ, **variables), pass_fds=fds,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        if worker:
            worker.handed()
        if interrupt_after_up or kill_worker_after_up:
            # The worker is up and busy with the first of its slow frames.
            self._wait_for_up(process)
            if kill_worker_after_up:
                for pid in marked_workers():
                    os.kill(pid, signal.SIGKILL)
            else:
                process.send_signal(signal.SIGINT)
        _, err = process.communicate(timeout=120)
        if worker:
            worker.stop(2.0)  # as bin/orvane apply does once ffmpeg has ended
        self.code = process.returncode
        self.err = err.decode("utf-8", "replace")
        self.lines = [line for line in self.err.splitlines() if line.startswith("orvane:")]
        self.records = status_records.read(self.status_path)

    def _wait_for_up(self, process):
        deadline = time.monotonic() + 90
        while time.monotonic() < deadline and process.poll() is None:
            if any(record.record == "up" for record in status_records.read(self.status_path)):
                return
            time.sleep(0.05)
        raise AssertionError("the worker never came up")

    def kinds(self):
        return [(record.record, record.instance) for record in self.records]

    def describe(self):
        return "exit %s, records %s, stderr:\n%s" % (self.code, self.kinds(), self.err[-3000:])


def marked_workers():
    """Workers of this run still alive, by the mark every host run carries."""
    left = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as cmdline, open("/proc/%s/environ" % entry, "rb") as env:
                if b"orvane-worker" in cmdline.read() and ("%s=%s" % (MARK, RUN_MARK)).encode() in env.read():
                    left.append(int(entry))
        except OSError:
            continue
    return left


def ffmpeg_filter(spec, output="out.bgra", source="clip.nut", **kwargs):
    return HostRun(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", source, "-vf", spec,
                    "-f", "rawvideo", "-pix_fmt", "bgra", output], **kwargs)


RUN_MARK = uuid.uuid4().hex
CLIP = b""
WIDTH_ODD = 321  # rows ffmpeg pads: 1284 bytes
CLIP_ODD = b""


def setUpModule():
    global CLIP, CLIP_ODD
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                    "testsrc2=size=%dx%d:rate=25" % (WIDTH, HEIGHT), "-frames:v", str(FRAMES), "-pix_fmt", "bgra",
                    "-c:v", "rawvideo", "clip.nut"], cwd=WORK, check=True)
    subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-i", "clip.nut", "-f", "rawvideo", "-pix_fmt", "bgra",
                    "clip.bgra"], cwd=WORK, check=True)
    CLIP = read(os.path.join(WORK, "clip.bgra"))
    assert len(CLIP) == FRAMES * FRAME_BYTES
    subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                    "testsrc2=size=%dx%d:rate=25" % (WIDTH_ODD + 1, HEIGHT), "-frames:v", "2", "-vf",
                    "format=bgra,crop=%d:%d:0:0" % (WIDTH_ODD, HEIGHT), "-c:v", "rawvideo", "clip-odd.nut"],
                   cwd=WORK, check=True)
    subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-i", "clip-odd.nut", "-f", "rawvideo", "-pix_fmt",
                    "bgra", "clip-odd.bgra"], cwd=WORK, check=True)
    CLIP_ODD = read(os.path.join(WORK, "clip-odd.bgra"))
    assert len(CLIP_ODD) == 2 * WIDTH_ODD * HEIGHT * 4


class HostTestCase(unittest.TestCase):
    def assertNoWorkerLeft(self, run):
        # A killed worker may take a moment to be gone from /proc.
        deadline = time.monotonic() + 5
        while marked_workers() and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual([], marked_workers(), run.describe())


class FramesInHostsTest(HostTestCase):
    """The plug-in through orvane.so equals the plug-in applied directly."""

    def setUp(self):
        self.reference = FreeFramePlugin(os.path.join(NATIVE_BIN, "invert_all_reference.so"))

    def check(self, run, out, expected_input, bits=32):
        self.assertEqual(0, run.code, run.describe())
        self.assertEqual([], run.lines, run.describe())
        # Each instance up, then ended (melt makes one to try a frame, then the one it runs).
        instances = sorted({record.instance for record in run.records})
        self.assertEqual([(kind, n) for n in instances for kind in ("up", "end")], run.kinds(), run.describe())
        self.assertEqual(bits, run.records[0].get("bits"))
        self.assertEqual((WIDTH, HEIGHT), (run.records[0].get("width"), run.records[0].get("height")))
        self.assertTrue(self.reference.applied(expected_input) == read(os.path.join(WORK, out)),
                        "the frames differ from the plug-in applied directly")
        self.assertNoWorkerLeft(run)

    def test_ffmpeg(self):
        for tree, bits in ((WIN32_BIN, 32), (WIN64_BIN, 64)):
            for handed in (False, True):
                with self.subTest(bits=bits, handed=handed):
                    plugin = dll("invert_all_plugin", tree)
                    run = ffmpeg_filter("frei0r=orvane:%s" % plugin, output="ffmpeg.bgra",
                                        handed=plugin if handed else None)
                    self.check(run, "ffmpeg.bgra", CLIP, bits)
                    self.assertEqual(FRAMES, run.records[1].get("frames"))

    def test_ffmpeg_padded_width(self):
        # ffmpeg hands frei0r rows at its own stride, packed only where 4 x
        # width fills a multiple of its alignment: 321 pixels come out wrong
        # as they are, and right padded to 336 with the filter told the width.
        padded = WIDTH_ODD + 15 - (WIDTH_ODD + 15) % 16
        cases = [
            ("as_it_is", "frei0r=orvane:%s" % dll("invert_all_plugin"), False),
            ("padded", "pad=w=%d:h=ih:x=0:y=0,frei0r=orvane:%s||0|0|0|0|0|0|0|0|%d,crop=w=%d:h=ih:x=0:y=0"
             % (padded, dll("invert_all_plugin"), WIDTH_ODD, WIDTH_ODD), True),
        ]
        expected = self.reference.applied(CLIP_ODD, WIDTH_ODD)
        for name, spec, faithful in cases:
            with self.subTest(name):
                out = "ffmpeg-%s.bgra" % name
                run = ffmpeg_filter(spec, output=out, source="clip-odd.nut")
                self.assertEqual(0, run.code, run.describe())
                self.assertEqual([], run.lines, run.describe())
                self.assertEqual(WIDTH_ODD, run.records[0].get("width"), "the plug-in's frame is the picture's")
                self.assertEqual(faithful, expected == read(os.path.join(WORK, out)))

    def test_gstreamer(self):
        run = HostRun(["gst-launch-1.0", "-q", "filesrc", "location=clip.bgra", "!",
                       "rawvideoparse", "width=%d" % WIDTH, "height=%d" % HEIGHT, "format=bgra", "framerate=25/1", "!",
                       "frei0r-filter-orvane", "plugin=" + dll("invert_all_plugin"), "!",
                       "filesink", "location=gst.bgra"])
        self.check(run, "gst.bgra", CLIP)

    def test_melt(self):
        # The host's own frames: the same melt without the effect.
        melt = ["melt", "-quiet", "clip.nut"]
        consumer = ["vcodec=rawvideo", "pix_fmt=bgra"]
        own = HostRun(melt + ["-consumer", "avformat:melt-own.nut"] + consumer)
        self.assertEqual(0, own.code, own.describe())
        run = HostRun(melt + ["-filter", "frei0r.orvane", "plugin=" + dll("invert_all_plugin"),
                              "-consumer", "avformat:melt.nut"] + consumer)
        for name in ("melt-own", "melt"):
            subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", name + ".nut", "-f", "rawvideo",
                            "-pix_fmt", "bgra", name + ".bgra"], cwd=WORK, check=True)
        self.check(run, "melt.bgra", read(os.path.join(WORK, "melt-own.bgra")))

    def test_parameters_by_name_and_by_slider(self):
        invert = os.path.join(ROOT, "dist", "win32", "plugins", "invert.dll")
        by_name = ffmpeg_filter("frei0r=orvane:%s|Amount=0.5" % invert, output="by-name.bgra")
        by_slider = ffmpeg_filter("frei0r=orvane:%s||0.5" % invert, output="by-slider.bgra")
        plain = ffmpeg_filter("frei0r=orvane:%s" % invert, output="plain.bgra")
        for run in (by_name, by_slider, plain):
            self.assertEqual([], run.lines, run.describe())
        self.assertEqual(read(os.path.join(WORK, "by-name.bgra")), read(os.path.join(WORK, "by-slider.bgra")))
        self.assertNotEqual(read(os.path.join(WORK, "by-name.bgra")), read(os.path.join(WORK, "plain.bgra")))
        self.assertNotEqual(CLIP, read(os.path.join(WORK, "by-name.bgra")))


class WorkerFaultsTest(HostTestCase):
    """A failing worker: the host goes on with the frames unprocessed."""

    # name, filter argument, environment; the failure's kind (None: no failure), exit code, FreeFrame call
    # and frames before it, and words of the line
    CASES = [
        ("crash", dll("crash_plugin"), {"ORVANE_CRASH_AFTER": "2"},
         "crash", 12, "FF_PROCESSFRAME", 2, "crashed in FF_PROCESSFRAME"),
        ("ends_the_process", dll("crash_plugin"), {"ORVANE_CRASH_AFTER": "1", "ORVANE_CRASH_HOW": "ExitProcess"},
         "crash", 12, "FF_PROCESSFRAME", 1, "ended the process"),
        ("crash_while_loading", dll("crash_plugin"), {"ORVANE_CRASH_IN": "FF_INSTANTIATE"},
         "crash", 12, "FF_INSTANTIATE", 0, "crashed in FF_INSTANTIATE"),
        # After the last frame, as the host destroys the instance.
        ("crash_while_let_go", dll("crash_plugin"), {"ORVANE_CRASH_IN": "FF_DEINSTANTIATE"},
         "crash", 12, "FF_DEINSTANTIATE", FRAMES, "crashed in FF_DEINSTANTIATE"),
        ("ends_the_process_while_let_go", dll("crash_plugin"),
         {"ORVANE_CRASH_IN": "FF_DEINSTANTIATE", "ORVANE_CRASH_HOW": "exit"},
         "crash", 12, "FF_DEINSTANTIATE", FRAMES, "it called exit(3)"),
        ("never_returns", dll("slow_plugin"),
         {"ORVANE_SLOW_HANG_AFTER": "2", "ORVANE_SLOW_FRAME_MS": "0", "ORVANE_TIMEOUT": "1"},
         "no-answer", 13, "FF_PROCESSFRAME", 2, "did not answer within 1 s"),
        ("not_there", "nosuch_plugin", {}, "load", 6, "", 0, "nosuch_plugin is not found"),
        ("refused_before_the_frame_size", dll("two_inputs_plugin"), {}, "load", 7, "", 0, "needs 2 input frames"),
        ("unknown_parameter", dll("invert_all_plugin") + "|Nope=1", {}, "parameter", 8, "", 0, "params 'Nope=1'"),
        ("width_beyond_the_frame", dll("invert_all_plugin") + "||0|0|0|0|0|0|0|0|65", {}, "parameter", 8, "", 0,
         "width 65 is no whole number of pixels from 1 to the frame's 64"),
        ("will_not_end", dll("slow_plugin"), {"ORVANE_SLOW_HANG_AT_END": "1", "ORVANE_SLOW_FRAME_MS": "0"},
         None, 0, None, None, None),
    ]

    def test_cases(self):
        for name, argument, env, kind, exit_code, call, frames, words in self.CASES:
            for handed in (False, True):
                # A plug-in that is not there is the front end's to refuse: it starts no worker for it.
                if handed and name == "not_there":
                    continue
                with self.subTest(name, handed=handed):
                    self.check_case(ffmpeg_filter("frei0r=orvane:" + argument, output=name + ".bgra", env=env,
                                                  handed=argument.split("|")[0] if handed else None),
                                    name, kind, exit_code, call, frames, words)

    def check_case(self, run, name, kind, exit_code, call, frames, words):
        self.assertEqual(0, run.code, run.describe())
        failures = [record for record in run.records if record.record == "failed"]
        if kind is None:
            self.assertEqual([], run.lines, run.describe())
            self.assertEqual([], failures, run.describe())
        else:
            self.assertEqual(1, len(run.lines), run.describe())
            self.assertIn(words, run.lines[0])
            self.assertEqual(1, len(failures), run.describe())
            failure = failures[0]
            self.assertEqual((kind, exit_code, call, frames),
                             (failure.get("kind"), failure.get("exit"), failure.get("call"),
                              failure.get("frames")), run.describe())
            self.assertEqual(run.lines[0], "orvane: " + failure.get("message"))
            if kind == "crash":
                self.assertTrue(failure.get("fault"), "a crash says how")
        self.assertEqual("end", run.records[-1].record, run.describe())
        # These plug-ins change no pixel, and the frames after a failure pass as they are.
        self.assertEqual(CLIP, read(os.path.join(WORK, name + ".bgra")))
        self.assertNoWorkerLeft(run)

    def test_worker_killed(self):
        for handed in (False, True):
            with self.subTest(handed=handed):
                run = ffmpeg_filter("frei0r=orvane:" + dll("slow_plugin"), output="killed.bgra",
                                    env={"ORVANE_SLOW_FRAME_MS": "3000"}, kill_worker_after_up=True,
                                    handed=dll("slow_plugin") if handed else None)
                self.assertEqual(0, run.code, run.describe())
                self.assertEqual(1, len(run.lines), run.describe())
                self.assertIn("killed by signal 9", run.lines[0])
                self.assertEqual(["up", "failed", "end"], [record.record for record in run.records], run.describe())
                self.assertEqual(("died", 1), (run.records[1].get("kind"), run.records[1].get("exit")))
                self.assertEqual(CLIP, read(os.path.join(WORK, "killed.bgra")))
                self.assertNoWorkerLeft(run)

    def test_host_ends_the_instance_mid_run(self):
        for handed in (False, True):
            with self.subTest(handed=handed):
                run = ffmpeg_filter("frei0r=orvane:" + dll("slow_plugin"), output="ended.bgra",
                                    env={"ORVANE_SLOW_FRAME_MS": "400"}, interrupt_after_up=True,
                                    handed=dll("slow_plugin") if handed else None)
                self.assertNotEqual(0, run.code, "ffmpeg reports its interruption")
                self.assertEqual([], run.lines, run.describe())
                self.assertEqual(["up", "end"], [record.record for record in run.records], run.describe())
                self.assertLess(run.records[-1].get("frames"), FRAMES, "the host stopped before the clip's end")
                self.assertNoWorkerLeft(run)

    def test_two_instances_at_once(self):
        # Two branches of a tee, each on a streaming thread of its own; a
        # worker handed over serves one of them, and the other starts its own.
        plugin = "plugin=" + dll("invert_all_plugin")
        for handed in (False, True):
            with self.subTest(handed=handed):
                run = HostRun(["gst-launch-1.0", "-q", "filesrc", "location=clip.bgra", "!",
                               "rawvideoparse", "width=%d" % WIDTH, "height=%d" % HEIGHT, "format=bgra",
                               "framerate=25/1", "!", "tee", "name=t",
                               "t.", "!", "queue", "!", "frei0r-filter-orvane", plugin, "!", "filesink",
                               "location=one.bgra",
                               "t.", "!", "queue", "!", "frei0r-filter-orvane", plugin, "!", "filesink",
                               "location=two.bgra"],
                              handed=dll("invert_all_plugin") if handed else None, own_workers_too=True)
                self.assertEqual(0, run.code, run.describe())
                self.assertEqual([], run.lines, run.describe())
                self.assertEqual([1, 2], sorted({record.instance for record in run.records}))
                self.assertEqual(4, len(run.records), run.describe())
                expected = FreeFramePlugin(os.path.join(NATIVE_BIN, "invert_all_reference.so")).applied(CLIP)
                self.assertTrue(expected == read(os.path.join(WORK, "one.bgra")) == read(os.path.join(WORK, "two.bgra")))
                self.assertNoWorkerLeft(run)


if __name__ == "__main__":
    unittest.main()
