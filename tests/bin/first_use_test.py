"""bin/orvane's first run for a user without XDG_DATA_HOME: its Wine prefix
appears in ~/.local/share/orvane/wine, made without a word on stdout or
stderr, and ~/.wine is never touched. It runs from a copy holding only
bin/ and dist/: the front end needs nothing of the developer's scripts.

Environment: ORVANE_TEST_SCRATCH, a folder the test may empty and fill (it
stands in for the user's home).
"""
import os
import shutil
import subprocess
import sys
import unittest

import support

SCRATCH = os.environ.get("ORVANE_TEST_SCRATCH") or sys.exit("ORVANE_TEST_SCRATCH is not set")


class FirstUseTest(unittest.TestCase):
    def test_prefix_made_quietly_in_the_default_data_folder(self):
        home = os.path.join(SCRATCH, "home")
        shutil.rmtree(home, ignore_errors=True)
        os.makedirs(home)
        environ = dict(os.environ, HOME=home)
        environ.pop("XDG_DATA_HOME", None)
        clone = os.path.join(SCRATCH, "clone")
        shutil.rmtree(clone, ignore_errors=True)
        shutil.copytree(os.path.join(support.ROOT, "bin"), os.path.join(clone, "bin"))
        os.symlink(os.path.join(support.ROOT, "dist"), os.path.join(clone, "dist"))
        plugin = os.path.join(support.ROOT, "dist", "win32", "plugins", "posterize.dll")
        run = subprocess.run([os.path.join(clone, "bin", "orvane"), "params", "--plugin", plugin],
                             cwd=home, env=environ, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)
        self.assertEqual(0, run.returncode, run.stderr.decode())
        self.assertEqual(b"", run.stderr)
        lines = run.stdout.decode().splitlines()
        self.assertTrue(lines[0].startswith("index") and "Levels" in lines[1] and len(lines) == 2, lines)
        self.assertTrue(os.path.isfile(os.path.join(home, ".local", "share", "orvane", "wine", "system.reg")))
        self.assertFalse(os.path.exists(os.path.join(home, ".wine")))


if __name__ == "__main__":
    unittest.main()
