"""The PE machine type of plug-in files, from headers built here byte by
byte: the two machines orvane.exe exists for, other machines, and files
that are no PE module at all, from the table orvane.exe's reader is held to
as well (tests/support/pe_machine_cases.inc)."""
import ast
import os
import re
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


TREE_OF_BITS = {32: "win32", 64: "win64", 0: None}
# Words the reason must hold, for the files no orvane.exe loads.
REASONS = {
    "arm64": "ARM64",
    "unknown_machine": "0x1234",
    "elf": "Linux ELF file",
    "text": "no MZ header",
    "empty": "no MZ header",
    "mz_only": "without a PE header",
    "pe_offset_past_end": "without a PE header",
    "cut_inside_pe_header": "without a PE header",
}


def read_cases():
    """(name, file contents, tree (None: NotUsable), reason words) of each
    row of the table orvane.exe's reader is held to as well."""
    path = os.path.join(support.ROOT, "tests", "support", "pe_machine_cases.inc")
    cases = []
    with open(path, encoding="utf-8") as table:
        for line in table:
            pe = re.fullmatch(r"PE_CASE\((\w+), (0x[0-9A-F]+), (0x[0-9A-F]+), (\w+), (\d+)\)\n", line)
            raw = re.fullmatch(r'BYTES_CASE\((\w+), (".*"), (\d+), (\d+)\)\n', line)
            if pe:
                name, machine, offset, length, bits = pe.groups()
                contents = pe_file(int(machine, 16), int(offset, 16))
                contents = contents[:int(length, 0)] if int(length, 0) else contents
            elif raw:
                name, text, length, bits = raw.groups()
                contents = ast.literal_eval(text).encode("latin-1")
                contents += bytes(max(0, int(length) - len(contents)))
            elif line.startswith(("PE_CASE", "BYTES_CASE")):
                raise ValueError(f"{path}: a row this test cannot read: {line}")
            else:
                continue
            cases.append((name, contents, TREE_OF_BITS[int(bits)], REASONS.get(name)))
    return cases


CASES = read_cases()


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
