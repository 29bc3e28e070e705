"""The two Windows trees as a release carries them: dist/win32 and dist/win64
copied as they are (orvane.exe, Orvane.ax, plugins/, include/, and whatever
else the build gathers there), their programs and modules stripped of the
debugging information the build keeps for the tests.
"""
import os
import shutil
import subprocess

TREES = ("win32", "win64")
_STRIP = {"win32": "i686-w64-mingw32-strip", "win64": "x86_64-w64-mingw32-strip"}
_BINARIES = (".exe", ".dll", ".ax")


class Incomplete(Exception):
    """dist/ lacks a tree or one of its main files."""


def files(tree):
    """Every file of a tree, as paths relative to it with / separators, sorted."""
    found = []
    for folder, folders, names in os.walk(tree):
        folders.sort()
        for name in names:
            found.append(os.path.relpath(os.path.join(folder, name), tree).replace(os.sep, "/"))
    return sorted(found)


def stage(dist, target):
    """Copies dist/win32 and dist/win64 into target (emptied first) and strips
    the copies; returns target."""
    shutil.rmtree(target, ignore_errors=True)
    for tree in TREES:
        source = os.path.join(dist, tree)
        for required in ("orvane.exe", "Orvane.ax", "include/orvane.h"):
            if not os.path.isfile(os.path.join(source, required)):
                raise Incomplete(f"{os.path.join(source, required)} is missing: build dist/ first (scripts/build-dist)")
        copy = os.path.join(target, tree)
        shutil.copytree(source, copy)
        binaries = [os.path.join(copy, name) for name in files(copy) if name.lower().endswith(_BINARIES)]
        subprocess.run([_STRIP[tree], *binaries], check=True)
        for name in files(copy):
            os.chmod(os.path.join(copy, name), 0o644)
    return target
