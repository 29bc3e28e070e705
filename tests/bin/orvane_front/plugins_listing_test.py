"""Both orvane.exe's plugin listings shown as one: shared folders once, each
DLL as the orvane.exe of its bitness sees it, each tree's own folder after;
text that is no listing shown as it came. The listings are orvane.exe's, as
it printed them for a folder holding a 64-bit, a 32-bit and a non-DLL file."""
import unittest

import support  # noqa: F401
from orvane_front.plugins_listing import Listing, merged

WIN32 = r"""Z:\up\
  file       FreeFrame name  bits  depth  inputs  parameters  loads
  neg64.dll  -               64    -      -       -           no: needs the 64-bit orvane.exe
  t32.dll    Tint            32    24     1       4           yes
  words.dll  -               -     -      -       -           no: not a Windows DLL
Z:\dist\win32\plugins\
  file        FreeFrame name  bits  depth  inputs  parameters  loads
  invert.dll  Invert          32    24     1       1           yes
"""
WIN64 = r"""Z:\up\
  file       FreeFrame name  bits  depth  inputs  parameters  loads
  neg64.dll  Invert          64    32     1       1           yes
  t32.dll    -               32    -      -       -           no: needs the 32-bit orvane.exe
  words.dll  -               -     -      -       -           no: not a Windows DLL
Z:\dist\win64\plugins\
  file        FreeFrame name  bits  depth  inputs  parameters  loads
  invert.dll  Invert          64    24     1       1           yes
"""
BOTH = r"""Z:\up\
  file       FreeFrame name  bits  depth  inputs  parameters  loads
  neg64.dll  Invert          64    32     1       1           yes
  t32.dll    Tint            32    24     1       4           yes
  words.dll  -               -     -      -       -           no: not a Windows DLL
Z:\dist\win32\plugins\
  file        FreeFrame name  bits  depth  inputs  parameters  loads
  invert.dll  Invert          32    24     1       1           yes
Z:\dist\win64\plugins\
  file        FreeFrame name  bits  depth  inputs  parameters  loads
  invert.dll  Invert          64    24     1       1           yes
"""


class MergedTest(unittest.TestCase):
    def test_both_trees(self):
        self.assertEqual(BOTH, merged(Listing(WIN32), Listing(WIN64)))

    def test_unknown_text_as_it_came(self):
        cases = [
            ("other_columns", WIN32.replace("depth", "24-bit"), WIN64),
            ("different_shared_folders", WIN32, WIN64.replace("Z:\\up\\", "Z:\\elsewhere\\")),
            ("text_before_any_folder", "  stray\n" + WIN32, WIN64),
            ("empty", "", WIN64),
        ]
        for name, text32, text64 in cases:
            with self.subTest(name):
                self.assertEqual(text32 + text64, merged(Listing(text32), Listing(text64)))


if __name__ == "__main__":
    unittest.main()
