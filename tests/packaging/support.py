"""What the packaging tests share: the repository root, packaging/ and bin/
on the import path (the builders, and bin/orvane's Wine set-up), the
project's version as CMake has it, a scratch folder, and a clip to run the
invert effect on."""
import os
import shutil
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.realpath(__file__))))
DIST = os.path.join(ROOT, "dist")
sys.dont_write_bytecode = True
for folder in (os.path.join(ROOT, "packaging"), os.path.join(ROOT, "bin")):
    if folder not in sys.path:
        sys.path.insert(0, folder)

VERSION = os.environ.get("ORVANE_PROJECT_VERSION") or sys.exit("ORVANE_PROJECT_VERSION is not set")
BUILD_TREE = os.environ.get("ORVANE_BUILD_TREE")  # the configured win32 tree, where release.py reads the version


def scratch(name):
    """A fresh folder of the test's own."""
    base = os.environ.get("ORVANE_TEST_SCRATCH") or sys.exit("ORVANE_TEST_SCRATCH is not set")
    folder = os.path.join(base, name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    return folder


def make_clip(path):
    """A small uncompressed AVI clip (ffmpeg's testsrc, 3 frames of 32x24)."""
    subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=32x24:rate=5",
                    "-frames:v", "3", "-c:v", "rawvideo", "-pix_fmt", "bgr24", path], check=True)


def raw_frames(path):
    """A clip's frames as ffmpeg decodes them: top-down BGR24 rows."""
    return subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-i", path, "-f", "rawvideo", "-pix_fmt",
                           "bgr24", "-"], stdout=subprocess.PIPE, check=True).stdout


def negative(frames):
    return bytes(255 - byte for byte in frames)
