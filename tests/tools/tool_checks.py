"""What the checks of orvane.exe that run Linux programs beside it share:
Windows programs of the tree under Wine in the test run's prefix, Linux
paths in their Windows form, ffmpeg and ffprobe.

Environment: ORVANE_TEST_BIN, the tree's bin/ (orvane.exe, Orvane.ax, the
effects, the fixture plug-ins and the test programs); ORVANE_TEST_SCRATCH,
a folder the check may empty and fill. Wine runs in the prefix
scripts/wine-run uses (ORVANE_WINEPREFIX, else the build root's wine/).
"""
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.realpath(__file__))))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(ROOT, "bin"))

from orvane_front import wine_env  # noqa: E402

BIN = os.environ.get("ORVANE_TEST_BIN") or sys.exit("ORVANE_TEST_BIN is not set")
WORK = os.environ.get("ORVANE_TEST_SCRATCH") or sys.exit("ORVANE_TEST_SCRATCH is not set")
PREFIX = os.environ.get("ORVANE_WINEPREFIX") or os.path.join(
    os.environ.get("ORVANE_BUILD") or os.path.join(ROOT, "build"), "wine")
WINE_ENVIRONMENT = wine_env.environment(os.environ, PREFIX)


def win(path):
    """path (from WORK if relative) as a Windows program under Wine sees it,
    its symbolic links resolved."""
    return "Z:" + os.path.realpath(os.path.join(WORK, path)).replace("/", "\\")


def in_bin(name):
    """A file of the tree's bin/, in Windows form."""
    return win(os.path.join(BIN, name))


class Run:
    """One run of a program: its exit code, stdout (bytes) and stderr;
    `lines` are orvane's own lines of stderr (Wine's left out)."""

    def __init__(self, completed):
        self.code = completed.returncode
        self.out = completed.stdout
        self.err = (completed.stderr or b"").decode("utf-8", "replace").replace("\r\n", "\n")
        self.lines = [line for line in self.err.splitlines() if line.startswith("orvane")]

    def describe(self):
        return f"exit {self.code}: {' / '.join(self.lines) or self.err[-2000:]}"


def run_windows(program, *args, env=None, cwd=None, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE):
    """The Windows program (a path) with ARGS under Wine, to its end."""
    environment = dict(WINE_ENVIRONMENT, **(env or {}))
    return Run(subprocess.run(wine_env.command(program, args), env=environment, cwd=cwd or WORK, stdin=stdin,
                              stdout=stdout, stderr=subprocess.PIPE))


def orvane(*args, **options):
    """orvane.exe ARGS under Wine, to its end."""
    return run_windows(os.path.join(BIN, "orvane.exe"), *args, **options)


def ffmpeg(*args, cwd=None):
    subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", *args], check=True, cwd=cwd or WORK)


def probe(path, entries, streams="v:0", count="packets"):
    """ffprobe's csv answer for the entries (stream=ENTRIES) of streams (v:0,
    a:0); count: "packets" (no decoding), "frames" (decoded) or None."""
    counting = {"packets": ["-count_packets"], "frames": ["-count_frames"], None: []}[count]
    result = subprocess.run(["ffprobe", "-v", "error", "-select_streams", streams, *counting, "-show_entries",
                             f"stream={entries}", "-of", "csv=p=0", path], cwd=WORK, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL)
    return result.stdout.decode().strip()


def raw_frames(path, *filters):
    """path decoded to top-down BGR24 rows without padding, optionally through ffmpeg filters."""
    command = ["ffmpeg", "-nostdin", "-loglevel", "error", "-i", path]
    if filters:
        command += ["-vf", ",".join(filters)]
    return subprocess.run(command + ["-f", "rawvideo", "-pix_fmt", "bgr24", "-"], cwd=WORK, stdout=subprocess.PIPE,
                          check=True).stdout


def fresh_work():
    """WORK emptied and made."""
    subprocess.run(["rm", "-rf", WORK], check=True)
    os.makedirs(WORK)
