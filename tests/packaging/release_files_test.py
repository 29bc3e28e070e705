"""The release files as scripts/release makes them (release.build_all, from
dist/): each named with the project's version; the zip holding both trees
and the README with its docs/ pages; the Debian package passing lintian without an error,
carrying no maintainer script, taking a frei0r plug-in from dist/ when there
is one, and, where this machine lets the test
install packages (root, apt-get), installed with apt-get, used by a user
who has no Wine prefix yet, and removed again without a trace.

Environment: ORVANE_TEST_SCRATCH, ORVANE_PROJECT_VERSION, ORVANE_BUILD_TREE
(support.py).
"""
import fcntl
import os
import pwd
import shutil
import subprocess
import tempfile
import unittest
import zipfile

import support
import debian_package
import documents
import release
import windows_trees

APT_LOCK = "/tmp/orvane-apt.lock"  # every worktree's package installs take it
USER = "nobody"


def run(command, **options):
    return subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          **options)


class Built(unittest.TestCase):
    """The release files, built for the cases of a class."""

    @classmethod
    def setUpClass(cls):
        cls.work = support.scratch(cls.__name__)
        cls.setup, cls.deb, cls.zip = release.build_all(support.BUILD_TREE, support.DIST,
                                                        os.path.join(cls.work, "out"), os.path.join(cls.work, "work"))
        cls.trees = os.path.join(cls.work, "work", "trees")


class ReleaseFilesTest(Built):
    def test_one_version_names_them_all(self):
        v = support.VERSION
        self.assertEqual([f"orvane-{v}-setup.exe", f"orvane_{v}_amd64.deb", f"orvane-{v}-windows.zip"],
                         [os.path.basename(path) for path in (self.setup, self.deb, self.zip)])
        fields = run(["dpkg-deb", "--field", self.deb, "Package", "Version", "Architecture"], check=True)
        self.assertEqual(f"Package: orvane\nVersion: {v}\nArchitecture: amd64\n", fields.stdout.decode())

    def test_the_zip_holds_both_trees_and_the_pages(self):
        top = f"orvane-{support.VERSION}"
        expected = [f"{top}/{page}" for page in documents.pages()] + [f"{top}/{tree}/{name}" for tree in windows_trees.TREES
                                           for name in windows_trees.files(os.path.join(self.trees, tree))]
        with zipfile.ZipFile(self.zip) as archive:
            self.assertEqual(sorted(expected), sorted(archive.namelist()))
            self.assertIn(f"{top}/docs/windows.md", archive.namelist(), "how to use the trees by hand")
            self.assertIsNone(archive.testzip())

    def test_the_debian_package_passes_lintian(self):
        checked = run(["lintian", "--fail-on", "error", self.deb])
        self.assertEqual(0, checked.returncode, checked.stdout.decode())
        self.assertNotIn("\nE: ", "\n" + checked.stdout.decode())
        control = run(["dpkg-deb", "--ctrl-tarfile", self.deb], check=True).stdout
        names = subprocess.run(["tar", "-t"], input=control, stdout=subprocess.PIPE, check=True).stdout.decode().split()
        self.assertEqual(["./", "./control", "./md5sums"], names, "no maintainer scripts")
        files = run(["dpkg-deb", "--fsys-tarfile", self.deb], check=True).stdout
        front = subprocess.run(["tar", "-xO", "./usr/lib/orvane/bin/orvane"], input=files, stdout=subprocess.PIPE,
                               check=True).stdout.decode()
        self.assertEqual("#!/usr/bin/python3", front.split("\n", 1)[0], "the python3 the package depends on")

    def test_a_frei0r_plugin_in_dist_goes_where_frei0r_hosts_look(self):
        # A stand-in for dist/frei0r-1/orvane.so: a native library needing libc.
        dist = os.path.join(self.work, "frei0r-dist")
        os.makedirs(os.path.join(dist, "frei0r-1"))
        subprocess.run(["cc", "-shared", "-fPIC", "-o", os.path.join(dist, "frei0r-1", "orvane.so"), "-x", "c", "-"],
                       input=b'#include <stdio.h>\nint f0r_init(void) { return puts("") >= 0; }\n', check=True)
        deb = debian_package.build(self.trees, dist, support.VERSION, os.path.join(self.work, "frei0r-out"),
                                   os.path.join(self.work, "frei0r-work"))
        listed = run(["dpkg-deb", "--contents", deb], check=True).stdout.decode()
        self.assertIn(" ./usr/lib/frei0r-1/orvane.so\n", listed)
        depends = run(["dpkg-deb", "--field", deb, "Depends"], check=True).stdout.decode()
        self.assertIn("libc6 (>=", depends)
        checked = run(["lintian", "--fail-on", "error", deb])
        self.assertEqual(0, checked.returncode, checked.stdout.decode())


class DebianInstallTest(Built):
    def test_the_debian_package_installs_works_and_goes(self):
        why_not = _why_packages_cannot_be_installed()
        if why_not:
            self.skipTest(f"cannot install packages here: {why_not}")
        with open(APT_LOCK, "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            if run(["dpkg-query", "--show", "--showformat=${Status}", "orvane"]).stdout.startswith(b"install ok"):
                self.skipTest("cannot install packages here: orvane is installed already, and the test leaves it be")
            try:
                self.install_use_and_remove()
            finally:
                run(["dpkg", "--purge", "orvane"])

    def install_use_and_remove(self):
        apt = ["apt-get", "-y", "-q", "-o", "DPkg::Lock::Timeout=300"]
        env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
        installed = run(apt + ["install", "--no-install-recommends", self.deb], env=env)
        self.assertEqual(0, installed.returncode, installed.stdout.decode())
        files = run(["dpkg-query", "--listfiles", "orvane"], check=True).stdout.decode().split("\n")
        ours = [path for path in files if path and not os.path.isdir(path)]
        self.assertIn("/usr/bin/orvane", ours)

        # A user without a prefix yet, a clip in a folder of its own; in
        # TEMP, which the user can reach wherever this checkout is.
        user = pwd.getpwnam(USER)
        top = tempfile.mkdtemp(prefix="orvane-package-test-")
        self.addCleanup(shutil.rmtree, top)
        home, clips = os.path.join(top, "home"), os.path.join(top, "clips")
        for folder in (top, home, clips):
            os.makedirs(folder, exist_ok=True)
            os.chown(folder, user.pw_uid, user.pw_gid)
        clip = os.path.join(clips, "clip.avi")
        support.make_clip(clip)
        as_user = ["setpriv", f"--reuid={user.pw_uid}", f"--regid={user.pw_gid}", "--clear-groups", "env", "-i",
                   f"HOME={home}", f"PATH={os.environ['PATH']}", "LANG=C.UTF-8"]
        prefix = os.path.join(home, ".local", "share", "orvane", "wine")
        # The user's wineserver, which would hold this test's output open.
        self.addCleanup(run, as_user + [f"WINEPREFIX={prefix}", "wineserver", "-k"])
        as_user.append("orvane")
        negative = os.path.join(home, "negative.avi")
        applied = run(as_user + ["apply", "--plugin", "invert", clip, "negative.avi"], cwd=home)
        self.assertEqual(0, applied.returncode, applied.stdout.decode())
        self.assertEqual(support.negative(support.raw_frames(clip)), support.raw_frames(negative))
        self.assertTrue(os.path.isfile(os.path.join(prefix, "system.reg")))
        listed = run(as_user + ["plugins"], cwd=home)
        self.assertEqual(0, listed.returncode, listed.stdout.decode())
        for tree in windows_trees.TREES:
            self.assertIn(f"/usr/lib/orvane/{tree}/plugins/", listed.stdout.decode())

        removed = run(apt + ["remove", "orvane"], env=env)
        self.assertEqual(0, removed.returncode, removed.stdout.decode())
        self.assertEqual([], [path for path in ours if os.path.lexists(path)])
        for folder in ("/usr/lib/orvane", "/usr/share/doc/orvane"):
            self.assertFalse(os.path.exists(folder), folder)
        status = subprocess.run(["dpkg-query", "--show", "--showformat=${db:Status-Status}", "orvane"],
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.assertTrue(status.returncode != 0 or status.stdout == b"not-installed", "no configuration files left")


def _why_packages_cannot_be_installed():
    if os.geteuid() != 0:
        return "not root"
    for tool in ("apt-get", "dpkg", "setpriv"):
        if shutil.which(tool) is None:
            return f"no {tool}"
    try:
        pwd.getpwnam(USER)
    except KeyError:
        return f"no user {USER}"
    return None


if __name__ == "__main__":
    unittest.main()
