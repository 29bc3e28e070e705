"""Running bin/orvane as a user does, and looking at what it leaves: what
the end-to-end tests of the front end share. Each test program has its own
scratch folder, ORVANE_TEST_SCRATCH, which it may empty and fill: its Wine
prefix lives in data/ (kept between runs), its files in work/.
"""
import os
import re
import subprocess
import sys
import time

import support

ORVANE = os.path.join(support.ROOT, "bin", "orvane")
DIST = os.path.join(support.ROOT, "dist")
SCRATCH = os.environ.get("ORVANE_TEST_SCRATCH") or sys.exit("ORVANE_TEST_SCRATCH is not set")
DATA = os.path.join(SCRATCH, "data")
WORK = os.path.join(SCRATCH, "work")


def plugin(tree, name="invert"):
    return os.path.join(DIST, tree, "plugins", name + ".dll")


def ffmpeg(*args):
    subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", *args], check=True, cwd=WORK)


def probe(path, streams, entries, count=False):
    command = ["ffprobe", "-v", "error", "-select_streams", streams] + (["-count_frames"] if count else [])
    result = subprocess.run(command + ["-show_entries", entries, "-of", "csv=p=0", path], cwd=WORK,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=True)
    return result.stdout.decode().strip()


def read(path):
    with open(path, "rb") as opened:
        return opened.read()


def folder_entries(folder):
    return sorted(os.listdir(os.path.join(WORK, folder)))


def without_progress(text):
    """text's lines but the progress lines, which come when the run is slow enough."""
    return [line for line in text.splitlines() if not re.match(r"frame \d+( of \d+ \(\d+%\))?, [\d.]+ fps", line)]


class Run:
    def __init__(self, completed):
        self.code = completed.returncode
        self.out = completed.stdout
        self.err = completed.stderr.decode("utf-8", "replace")
        self.messages = without_progress(self.err)  # stderr but the progress lines

    def describe(self):
        return "exit %d, stderr:\n%s\nstdout:\n%s" % (self.code, self.err, self.out[:2000].decode("utf-8", "replace"))


def orvane(*args, env=None, program=ORVANE, stdin=subprocess.DEVNULL):
    environ = dict(os.environ, XDG_DATA_HOME=DATA)
    environ.pop("ORVANE_PLUGIN_PATH", None)
    environ.update(env or {})
    return Run(subprocess.run([program, *args], cwd=WORK, env=environ, stdin=stdin,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE))


def processes_naming(path, wait=5.0):
    """The processes whose command line names the file at path, in its Linux
    or its Windows form, once those that are ending have had `wait` seconds
    to go."""
    forms = [path.encode(), ("Z:" + path.replace("/", "\\")).encode()]
    deadline = time.monotonic() + wait
    while True:
        found = []
        for name in os.listdir("/proc"):
            try:
                with open(f"/proc/{name}/cmdline", "rb") as cmdline:
                    line = cmdline.read()
                    if name.isdigit() and any(form in line for form in forms):
                        found.append(int(name))
            except OSError:
                pass
        if not found or time.monotonic() > deadline:
            return found
        time.sleep(0.1)


def leftovers(folder="."):
    return [entry for entry in folder_entries(folder) if ".orvane-" in entry]
