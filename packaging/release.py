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


def project_version(build_tree):
    """The version CMake configured build_tree with (cmake/OrvaneVersion.cmake)."""
    with open(os.path.join(build_tree, "generated", "version")) as version:
        return version.read().strip()
