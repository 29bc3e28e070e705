"""Where the front end finds the Windows trees: dist/ in a repository,
beside bin/ once installed (/usr/lib/orvane/win32 with the front end in
/usr/lib/orvane/bin); and what it says when orvane.exe is not there, in
either layout."""
import os
import shutil
import tempfile
import unittest

import support  # noqa: F401
from orvane_front.layout import Layout, Missing


class LayoutTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.root)

    def make(self, *names):
        for name in names:
            path = os.path.join(self.root, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            open(path, "w").close()

    def test_trees_in_either_layout(self):
        cases = [
            # name, files, installed, where win64's orvane.exe is looked for
            ("repository", ["bin/orvane", "dist/win32/orvane.exe", "dist/win64/orvane.exe"], False, "dist/win64"),
            ("repository_before_a_build", ["bin/orvane", "scripts/test"], False, "dist/win64"),
            ("installed", ["bin/orvane", "win32/orvane.exe", "win64/orvane.exe"], True, "win64"),
            ("installed_one_tree", ["bin/orvane", "win64/orvane.exe"], True, "win64"),
        ]
        for name, files, installed, win64 in cases:
            with self.subTest(name):
                shutil.rmtree(self.root)
                self.make(*files)
                layout = Layout(root=self.root)
                self.assertEqual(installed, layout.installed)
                self.assertEqual(os.path.join(self.root, win64, "orvane.exe"), layout.exe("win64"))
                self.assertEqual(os.path.join(self.root, win64, "plugins"), layout.plugins_folder("win64"))

    def test_missing_exe_says_how_to_get_it(self):
        cases = [
            # name, files, words the message holds
            ("repository", ["bin/orvane"], ["dist/win32/orvane.exe is missing", "scripts/build-dist"]),
            ("installed", ["bin/orvane", "win64/orvane.exe"], ["win32/orvane.exe is missing", "--reinstall orvane"]),
        ]
        for name, files, words in cases:
            with self.subTest(name):
                shutil.rmtree(self.root)
                self.make(*files)
                with self.assertRaises(Missing) as raised:
                    Layout(root=self.root).require_exe("win32")
                for word in words:
                    self.assertIn(word, str(raised.exception))


if __name__ == "__main__":
    unittest.main()
