"""--plugin NAME found in the order orvane.exe searches (ORVANE_PLUGIN_PATH,
then plugins/ beside each orvane.exe, win32 first, then the current
folder), without case, and --plugin FILE taken as a path; in a dist/ and a
current folder laid out here."""
import os
import tempfile
import unittest

import support  # noqa: F401
from orvane_front import plugin_lookup
from orvane_front.exit_codes import Failure
from orvane_front.layout import Layout


class FindTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp()
        self.addCleanup(lambda: __import__("shutil").rmtree(self.root))
        files = [
            "dist/win32/plugins/both.dll", "dist/win64/plugins/both.dll", "dist/win64/plugins/only64.dll",
            "dist/win32/plugins/Shouting.DLL", "dist/win32/plugins/shipped.dll", "user1/shipped.dll",
            "user2/second.dll", "user1/folder.dll/inside.dll", "here/local.dll", "here/bare",
        ]
        for name in files:
            path = os.path.join(self.root, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            if not name.endswith("/"):
                open(path, "w").close()
        self.layout = Layout(root=self.root)
        cwd = os.getcwd()
        os.chdir(os.path.join(self.root, "here"))
        self.addCleanup(os.chdir, cwd)

    def test_cases(self):
        user_path = {"ORVANE_PLUGIN_PATH": "%s/user1::%s/user2" % (self.root, self.root)}
        cases = [
            # name, --plugin value, environment, expected (relative to root; None: not found)
            ("shipped_32_bit_first", "both", {}, "dist/win32/plugins/both.dll"),
            ("shipped_only_64_bit", "only64", {}, "dist/win64/plugins/only64.dll"),
            ("without_case", "shouting", {}, "dist/win32/plugins/Shouting.DLL"),
            ("name_with_dll", "only64.dll", {}, "dist/win64/plugins/only64.dll"),
            ("user_folders_before_shipped", "shipped", user_path, "user1/shipped.dll"),
            ("later_user_folder", "second", user_path, "user2/second.dll"),
            # ';' as orvane.exe's own help has it, or a mix of both.
            ("later_user_folder_after_a_semicolon", "second",
             {"ORVANE_PLUGIN_PATH": "%s/user1;%s/user2" % (self.root, self.root)}, "user2/second.dll"),
            ("a_folder_is_no_plugin", "folder", user_path, None),
            ("current_folder_last", "local.dll", user_path, "here/local.dll"),
            ("current_folder_as_given", "bare", {}, "here/bare"),
            ("not_found", "nowhere", user_path, None),
            ("user_folders_unset", "second", {}, None),
        ]
        for name, value, environ, expected in cases:
            with self.subTest(name):
                found = plugin_lookup.find(value, self.layout, environ)
                self.assertEqual(expected and os.path.join(self.root, expected), found)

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
