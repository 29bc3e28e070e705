"""The release files, built from dist/ into dist/: orvane-VERSION-setup.exe
(setup_program), orvane_VERSION_amd64.deb (debian_package) and
orvane-VERSION-windows.zip (windows_zip), all of one version, the CMake
project's (read from a configured build tree); then their sizes and SHA-256
sums. scripts/release builds dist/ first and runs this.

    python3 packaging/release.py BUILD_TREE DIST WORK
"""
import hashlib
import os
import sys

import debian_package
import setup_program
import windows_trees
import windows_zip


def project_version(build_tree):
    """The version CMake configured build_tree with (cmake/OrvaneVersion.cmake)."""
    with open(os.path.join(build_tree, "generated", "version")) as version:
        return version.read().strip()


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as data:
        for block in iter(lambda: data.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def build_all(build_tree, dist, out_folder, work):
    """The three release files, made from dist/ in out_folder, of the version
    build_tree was configured with: [setup, Debian package, zip]."""
    version = project_version(build_tree)
    trees = windows_trees.stage(dist, os.path.join(work, "trees"))
    return [
        setup_program.build(trees, version, out_folder, os.path.join(work, "setup")),
        debian_package.build(trees, dist, version, out_folder, os.path.join(work, "deb")),
        windows_zip.build(trees, version, out_folder),
    ]


def main(args):
    if len(args) != 3:
        sys.stderr.write("usage: python3 packaging/release.py BUILD_TREE DIST WORK\n")
        return 2
    try:
        build_tree, dist, work = args
        built = build_all(build_tree, dist, dist, work)
    except windows_trees.Incomplete as incomplete:
        sys.stderr.write(f"release: {incomplete}\n")
        return 1
    print(f"{'bytes':>10}  {'SHA-256':64}  file")
    for path in built:
        print(f"{os.path.getsize(path):>10}  {sha256(path)}  {path}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
