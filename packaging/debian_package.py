"""orvane_VERSION_amd64.deb, made by dpkg-deb from a folder laid out here:

    /usr/bin/orvane                 a link to the front end, which finds the trees beside it
    /usr/lib/orvane/bin/            bin/orvane and bin/orvane_front/
    /usr/lib/orvane/win32/, win64/  the staged Windows trees (windows_trees.stage)
    /usr/lib/frei0r-1/orvane.so     the frei0r plug-in, when dist/frei0r-1/ holds it
    /usr/share/doc/orvane/          the README and its docs/ pages, the copyright notice, the changelog
    /usr/share/man/man1/orvane.1.gz

No maintainer scripts: nothing runs at installation (each user's Wine prefix
is made by orvane on first use).
"""
import datetime
import email.utils
import gzip
import hashlib
import os
import shutil
import subprocess
import time

import documents
from windows_trees import TREES

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
DEPENDS = ["python3", "wine", "wine64", "wine32", "ffmpeg"]
FREI0R_PLUGIN = os.path.join("frei0r-1", "orvane.so")


def file_name(version):
    return f"orvane_{version}_amd64.deb"


def build(trees, dist, version, out_folder, work):
    """Writes out_folder/orvane_VERSION_amd64.deb from the staged trees and
    what else dist/ holds; work is emptied and used. Returns the path."""
    work = os.path.abspath(work)
    # Laid out as debhelper lays out a package, where dpkg-shlibdeps looks.
    stage = os.path.join(work, "debian", "orvane")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(os.path.join(stage, "DEBIAN"))
    lib = os.path.join(stage, "usr", "lib", "orvane")
    _copy_front_end(os.path.join(lib, "bin"))
    for tree in TREES:
        shutil.copytree(os.path.join(trees, tree), os.path.join(lib, tree))
    os.makedirs(os.path.join(stage, "usr", "bin"))
    os.symlink("../lib/orvane/bin/orvane", os.path.join(stage, "usr", "bin", "orvane"))
    depends = DEPENDS + _add_frei0r_plugin(dist, stage, work)
    _add_documents(stage, version)
    _set_modes(stage)
    _write_control(stage, version, depends)
    os.makedirs(out_folder, exist_ok=True)
    package = os.path.join(os.path.abspath(out_folder), file_name(version))
    subprocess.run(["dpkg-deb", "--root-owner-group", "-Zxz", "--build", stage, package], check=True,
                   stdout=subprocess.DEVNULL)
    return package


def _add_frei0r_plugin(dist, stage, work):
    """Adds dist/frei0r-1/orvane.so, stripped, when it is there; returns
    what it depends on."""
    plugin = os.path.join(dist, FREI0R_PLUGIN)
    if not os.path.isfile(plugin):
        return []
    installed = os.path.join(stage, "usr", "lib", FREI0R_PLUGIN)
    os.makedirs(os.path.dirname(installed))
    shutil.copy(plugin, installed)
    subprocess.run(["strip", "--strip-unneeded", "--remove-section=.comment", "--remove-section=.note", installed],
                   check=True)
    return _library_depends(installed, work)


def _add_documents(stage, version):
    doc = os.path.join(stage, "usr", "share", "doc", "orvane")
    os.makedirs(doc)
    for page in documents.pages():
        os.makedirs(os.path.dirname(os.path.join(doc, page)), exist_ok=True)
        shutil.copy(os.path.join(ROOT, *page.split("/")), os.path.join(doc, page))
    shutil.copy(os.path.join(HERE, "debian", "copyright"), doc)
    _gzip(_changelog(version).encode(), os.path.join(doc, "changelog.gz"))
    with open(os.path.join(HERE, "debian", "orvane.1"), encoding="utf-8") as page:
        manual = page.read().replace("@VERSION@", version).encode()
    _gzip(manual, os.path.join(stage, "usr", "share", "man", "man1", "orvane.1.gz"))


def _write_control(stage, version, depends):
    with open(os.path.join(HERE, "debian", "control"), encoding="utf-8") as template:
        text = (template.read().replace("@VERSION@", version).replace("@DEPENDS@", ", ".join(depends))
                .replace("@INSTALLED_SIZE@", str(_installed_size(stage))))
    control = os.path.join(stage, "DEBIAN")
    with open(os.path.join(control, "control"), "w", encoding="utf-8") as out:
        out.write(text)
    with open(os.path.join(control, "md5sums"), "w") as out:
        out.writelines(f"{digest}  {name}\n" for name, digest in _md5sums(stage))


def _copy_front_end(target):
    """bin/orvane and its modules, nothing a run may have left beside them."""
    source = os.path.join(ROOT, "bin")
    os.makedirs(os.path.join(target, "orvane_front"))
    # Run by the python3 the package depends on, not by whatever python3
    # comes first on the user's PATH (a version manager's shim there costs
    # some 50 ms a start).
    with open(os.path.join(source, "orvane"), encoding="utf-8") as script:
        lines = script.readlines()
    with open(os.path.join(target, "orvane"), "w", encoding="utf-8") as copy:
        copy.writelines(["#!/usr/bin/python3\n"] + lines[1:])
    shutil.copymode(os.path.join(source, "orvane"), os.path.join(target, "orvane"))
    for name in sorted(os.listdir(os.path.join(source, "orvane_front"))):
        if name.endswith(".py"):
            shutil.copy(os.path.join(source, "orvane_front", name), os.path.join(target, "orvane_front"))


def _library_depends(library, work):
    """The packages a native library needs, as dpkg-shlibdeps finds them
    (it reads work/debian/control)."""
    with open(os.path.join(work, "debian", "control"), "w") as control:
        control.write("Source: orvane\n\nPackage: orvane\nArchitecture: amd64\n")
    found = subprocess.run(["dpkg-shlibdeps", "-O", os.path.relpath(library, work)], cwd=work, check=True,
                           stdout=subprocess.PIPE)
    value = found.stdout.decode().strip().partition("shlibs:Depends=")[2]
    return [part.strip() for part in value.split(",") if part.strip()]


def _changelog(version):
    moment = datetime.datetime.fromtimestamp(int(os.environ.get("SOURCE_DATE_EPOCH", time.time())),
                                             datetime.timezone.utc)
    date = email.utils.format_datetime(moment)
    return (f"orvane ({version}) unstable; urgency=medium\n\n  * Orvane {version}.\n\n"
            f" -- The Orvane developers <orvane@example.org>  {date}\n")


def _gzip(data, path):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as raw, gzip.GzipFile(fileobj=raw, mode="wb", compresslevel=9, mtime=0, filename="") as out:
        out.write(data)


def _set_modes(stage):
    for folder, folders, names in os.walk(stage):
        os.chmod(folder, 0o755)
        for name in names:
            path = os.path.join(folder, name)
            if not os.path.islink(path):
                os.chmod(path, 0o644)
    os.chmod(os.path.join(stage, "usr", "lib", "orvane", "bin", "orvane"), 0o755)


def _installed_size(stage):
    """KiB, as dpkg-gencontrol counts: each file rounded up, one per folder."""
    total = 0
    for folder, folders, names in os.walk(stage):
        if folder == stage:
            folders.remove("DEBIAN")
        total += len(folders)
        for name in names:
            total += (os.lstat(os.path.join(folder, name)).st_size + 1023) // 1024
    return total


def _md5sums(stage):
    for folder, folders, names in os.walk(stage):
        if folder == stage:
            folders.remove("DEBIAN")
        folders.sort()
        for name in sorted(names):
            path = os.path.join(folder, name)
            if not os.path.islink(path):
                with open(path, "rb") as data:
                    yield os.path.relpath(path, stage), hashlib.md5(data.read()).hexdigest()
