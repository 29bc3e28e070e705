"""The PE machine type of plug-in files, from headers built here byte by
byte: the two machines orvane.exe exists for, other machines, and files
that are no PE module at all."""
import os
import struct
import tempfile
import unittest

import support  # noqa: F401  (puts bin/ on the path)
from orvane_front import pe_machine


def pe_file(machine, pe_offset=0x80):
    """A DOS header pointing at a PE signature and a file header."""
    dos = bytearray(pe_offset)
    dos[0:2] = b"MZ"
    struct.pack_into("<I", dos, 0x3C, pe_offset)
    return bytes(dos) + b"PE\0\0" + struct.pack("<HH", machine, 0) + bytes(16)


CASES = [
    # name, file contents, tree (None: NotUsable), words the reason must hold
    ("x86", pe_file(0x014C), "win32", None),
    ("x64", pe_file(0x8664), "win64", None),
    ("x64_header_far_in", pe_file(0x8664, pe_offset=0x400), "win64", None),
    ("arm64", pe_file(0xAA64), None, "ARM64"),
    ("unknown_machine", pe_file(0x1234), None, "0x1234"),
    ("elf", b"\x7fELF\x02\x01\x01" + bytes(57), None, "Linux ELF file"),
    ("text", b"this is not a library at all, just some words in a file\n", None, "no MZ header"),
    ("empty", b"", None, "no MZ header"),
    ("mz_only", b"MZ" + bytes(62), None, "without a PE header"),
    ("pe_offset_past_end", pe_file(0x014C)[:0x80], None, "without a PE header"),
    ("cut_inside_pe_header", pe_file(0x014C)[:0x84], None, "without a PE header"),
]


class TreeForTest(unittest.TestCase):
    def test_cases(self):
        with tempfile.TemporaryDirectory() as folder:
            for name, contents, tree, reason in CASES:
                with self.subTest(name):
                    path = os.path.join(folder, name + ".dll")
                    with open(path, "wb") as module:
                        module.write(contents)
                    if tree is not None:
                        self.assertEqual(tree, pe_machine.tree_for(path))
                    else:
                        with self.assertRaises(pe_machine.NotUsable) as raised:
                            pe_machine.tree_for(path)
                        self.assertIn(reason, str(raised.exception))

    def test_shipped_effects_match_their_tree(self):
        root = support.ROOT
        for tree in ("win32", "win64"):
            plugins = os.path.join(root, "dist", tree, "plugins")
            if not os.path.isdir(plugins):
                self.fail("%s is missing: the tests need dist/ (scripts/test builds it)" % plugins)
            for name in sorted(os.listdir(plugins)):
                with self.subTest(tree + "/" + name):
                    self.assertEqual(tree, pe_machine.tree_for(os.path.join(plugins, name)))


if __name__ == "__main__":
    unittest.main()
