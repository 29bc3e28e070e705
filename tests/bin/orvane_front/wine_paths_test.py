"""Linux paths in the form orvane.exe gets them under Wine, and orvane.exe's
messages with the user's own names put back."""
import os
import unittest

import support  # noqa: F401
from orvane_front import wine_paths


class ToWindowsTest(unittest.TestCase):
    CASES = [
        # name, Linux path, Windows form
        ("absolute", "/tmp/clip.mp4", "Z:\\tmp\\clip.mp4"),
        ("spaces", "/home/me/My Videos/a b.mp4", "Z:\\home\\me\\My Videos\\a b.mp4"),
        ("non_ascii", "/srv/夜 Überfahrt/clip é.mkv", "Z:\\srv\\夜 Überfahrt\\clip é.mkv"),
        ("dot_segments", "/a/./b/../c.avi", "Z:\\a\\c.avi"),
        ("trailing_slash_folder", "/a/plugins/", "Z:\\a\\plugins"),
        ("root", "/", "Z:\\"),
        ("relative", "clips/in.mp4", "Z:" + os.path.join(os.getcwd(), "clips", "in.mp4").replace("/", "\\")),
    ]

    def test_cases(self):
        for name, linux, windows in self.CASES:
            with self.subTest(name):
                self.assertEqual(windows, wine_paths.to_windows(linux))
                if os.path.isabs(linux) and ".." not in linux and "/./" not in linux and linux != "/":
                    self.assertEqual(linux.rstrip("/"), wine_paths.to_linux(windows))

    def test_names_windows_cannot_hold(self):
        for name, linux in [("backslash", "/tmp/a\\b.mp4"), ("bar", "/tmp/a|b.dll"), ("wildcard", "/tmp/x?/a.dll"),
                            ("not_utf8", os.fsdecode(b"/tmp/\xff.mp4"))]:
            with self.subTest(name):
                with self.assertRaises(wine_paths.Unrepresentable):
                    wine_paths.to_windows(linux)


class MessagePathsTest(unittest.TestCase):
    def test_rewrites(self):
        paths = wine_paths.MessagePaths()
        paths.argument("Z:\\tmp\\w\\in put.mp4", "in put.mp4")
        paths.argument("Z:\\tmp\\w\\in put.mp4.avi", "../w/in put.mp4.avi")
        paths.folder("Z:\\repo\\dist\\win32")
        cases = [
            ("argument", "orvane: INPUT Z:\\tmp\\w\\in put.mp4 does not exist",
             "orvane: INPUT in put.mp4 does not exist"),
            # The longer argument must not be cut by the shorter one it starts with.
            ("longer_argument", "-> Z:\\tmp\\w\\in put.mp4.avi", "-> ../w/in put.mp4.avi"),
            ("under_folder", "plug-in 'Z:\\repo\\dist\\win32\\plugins\\tint.dll' loads",
             "plug-in '/repo/dist/win32/plugins/tint.dll' loads"),
            ("folder_line", "Z:\\repo\\dist\\win32\\plugins\\", "/repo/dist/win32/plugins/"),
            ("unrelated", "frame 3 of 10, 30%", "frame 3 of 10, 30%"),
            ("other_drive", "C:\\windows\\system32 stays", "C:\\windows\\system32 stays"),
        ]
        for name, text, expected in cases:
            with self.subTest(name):
                self.assertEqual(expected, paths.rewrite(text))


if __name__ == "__main__":
    unittest.main()
