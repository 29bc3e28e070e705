"""What the packaging tests share: the repository root, packaging/ and bin/
on the import path (the builders, and bin/orvane's Wine set-up), the
project's version as CMake has it, and a scratch folder."""
import os
import shutil
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.realpath(__file__))))
DIST = os.path.join(ROOT, "dist")
sys.dont_write_bytecode = True
for folder in (os.path.join(ROOT, "packaging"), os.path.join(ROOT, "bin")):
    if folder not in sys.path:
        sys.path.insert(0, folder)

VERSION = os.environ.get("ORVANE_PROJECT_VERSION") or sys.exit("ORVANE_PROJECT_VERSION is not set")
BUILD_TREE = os.environ.get("ORVANE_BUILD_TREE") or sys.exit("ORVANE_BUILD_TREE is not set")


def scratch(name):
    """A fresh folder of the test's own."""
    base = os.environ.get("ORVANE_TEST_SCRATCH") or sys.exit("ORVANE_TEST_SCRATCH is not set")
    folder = os.path.join(base, name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    return folder
