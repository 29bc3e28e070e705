"""orvane-VERSION-windows.zip: both Windows trees as a user copies them by
hand (docs/windows.md's "Using the filter on Windows": win32/ and win64/,
each with Orvane.ax, orvane.exe, plugins/ and include/), and the README with
its docs/ pages, in one folder orvane-VERSION/.
"""
import os
import zipfile

from documents import pages
from windows_trees import TREES, files

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def file_name(version):
    return f"orvane-{version}-windows.zip"


def build(trees, version, out_folder):
    """Writes out_folder/orvane-VERSION-windows.zip from the staged trees;
    returns its path."""
    os.makedirs(out_folder, exist_ok=True)
    path = os.path.join(os.path.abspath(out_folder), file_name(version))
    top = f"orvane-{version}"
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as archive:
        for tree in TREES:
            for name in files(os.path.join(trees, tree)):
                archive.write(os.path.join(trees, tree, *name.split("/")), f"{top}/{tree}/{name}")
        for page in pages():
            archive.write(os.path.join(ROOT, *page.split("/")), f"{top}/{page}")
    return path
