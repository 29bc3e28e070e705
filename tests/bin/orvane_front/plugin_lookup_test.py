"""--plugin NAME found in the order orvane.exe searches (ORVANE_PLUGIN_PATH,
then plugins/ beside each orvane.exe, win32 first, then the current
folder), without case, and --plugin FILE taken as a path; in a dist/ and a
current folder laid out here from the table orvane.exe's finder is held to
as well (tests/support/plugin_lookup_cases.inc)."""
import os
import re
import tempfile
import unittest

import support  # noqa: F401
from orvane_front import plugin_lookup
from orvane_front.exit_codes import Failure
from orvane_front.layout import Layout


def read_table():
    """(files, cases) of the table orvane.exe's finder is held to as well:
    files relative to a root, cases (name, ORVANE_PLUGIN_PATH or None,
    --plugin value, found relative to the root or None)."""
    path = os.path.join(support.ROOT, "tests", "support", "plugin_lookup_cases.inc")
    files, cases = [], []
    with open(path, encoding="utf-8") as table:
        for line in table:
            file_row = re.fullmatch(r'LOOKUP_FILE\("(.*)"\)\n', line)
            case_row = re.fullmatch(r'LOOKUP_CASE\((\w+), "(.*)", "(.*)", "(.*)"\)\n', line)
            if file_row:
                files.append(file_row.group(1))
            elif case_row:
                name, plugin_path, given, found = case_row.groups()
                cases.append((name, plugin_path or None, given, found or None))
            elif line.startswith("LOOKUP_"):
                raise ValueError(f"{path}: a row this test cannot read: {line}")
    return files, cases


FILES, CASES = read_table()
# The program's own plugins/ of the table, for bin/orvane the 32-bit tree's.
SHIPPED = "dist/win32/plugins/"


class FindTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp()
        self.addCleanup(lambda: __import__("shutil").rmtree(self.root))
        # Beside the table's files, one in both trees and one in the 64-bit
        # tree only: bin/orvane searches both trees' plugins/, win32's first.
        files = [self.from_table(name) for name in FILES] + [
            "dist/win32/plugins/both.dll", "dist/win64/plugins/both.dll", "dist/win64/plugins/only64.dll",
        ]
        for name in files:
            path = os.path.join(self.root, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            open(path, "w").close()
        self.layout = Layout(root=self.root)
        cwd = os.getcwd()
        os.chdir(os.path.join(self.root, "here"))
        self.addCleanup(os.chdir, cwd)

    def from_table(self, name):
        return SHIPPED + name[len("plugins/"):] if name.startswith("plugins/") else name

    def test_table(self):
        for name, plugin_path, given, found in CASES:
            with self.subTest(name):
                environ = {} if plugin_path is None else {"ORVANE_PLUGIN_PATH": plugin_path.replace("{root}", self.root)}
                expected = found and os.path.join(self.root, self.from_table(found))
                self.assertEqual(expected, plugin_lookup.find(given, self.layout, environ))

    def test_both_trees(self):
        cases = [
            # name, --plugin value, expected (relative to root)
            ("shipped_32_bit_first", "both", "dist/win32/plugins/both.dll"),
            ("shipped_only_64_bit", "only64", "dist/win64/plugins/only64.dll"),
            ("name_with_dll", "only64.dll", "dist/win64/plugins/only64.dll"),
        ]
        for name, value, expected in cases:
            with self.subTest(name):
                self.assertEqual(os.path.join(self.root, expected), plugin_lookup.find(value, self.layout, {}))

    def test_files_are_paths(self):
        for value in ["./x", "lib/x.dll", "/abs/x.dll", "C:x.dll", "..\\x.dll"]:
            with self.subTest(value):
                self.assertFalse(plugin_lookup.is_name(value))
                self.assertEqual(os.path.abspath(value), plugin_lookup.find(value, self.layout, {}))

    def test_resolve_names_what_is_wrong(self):
        with open(os.path.join(self.root, "dist/win64/plugins/only64.dll"), "wb") as dll:
            dll.write(b"MZ" + bytes(58) + (64).to_bytes(4, "little") + b"PE\0\0" + (0x8664).to_bytes(2, "little"))
        self.assertEqual((os.path.join(self.root, "dist/win64/plugins/only64.dll"), "win64"),
                         plugin_lookup.resolve("only64", self.layout, {}))
        cases = [
            ("not_found", "nowhere", "nowhere is not found: no nowhere.dll in"),
            ("missing_file", "/no/such/fx.dll", "/no/such/fx.dll does not exist"),
            ("not_a_dll", "both", "both (" + os.path.join(self.root, "dist/win32/plugins/both.dll") + ") cannot be used"),
            ("nothing", "", "no plug-in given"),
        ]
        for name, value, words in cases:
            with self.subTest(name):
                with self.assertRaises(Failure) as raised:
                    plugin_lookup.resolve(value, self.layout, {})
                self.assertEqual(6, raised.exception.code)
                self.assertIn(words, str(raised.exception))

    def test_plugin_path_for_windows(self):
        environ = {"ORVANE_PLUGIN_PATH": "/opt/ff plugins::rel"}
        self.assertEqual(
            "Z:\\opt\\ff plugins;Z:" + os.path.join(os.getcwd(), "rel").replace("/", "\\"),
            plugin_lookup.windows_plugin_path(environ),
        )
        self.assertEqual("Z:\\a;Z:\\b;Z:\\c", plugin_lookup.windows_plugin_path({"ORVANE_PLUGIN_PATH": "/a;/b:/c"}))
        self.assertIsNone(plugin_lookup.windows_plugin_path({}))


if __name__ == "__main__":
    unittest.main()
