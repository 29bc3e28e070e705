"""bin/orvane's exit codes against orvane.exe's (tools/host/tool_error.h's
ExitCode): every code of orvane.exe has a constant of the same name and
value here, and --help names each; the codes of the front end's own stand
apart from orvane.exe's."""
import os
import re
import unittest

import support
from orvane_front import exit_codes

HEADER = os.path.join(support.ROOT, "tools", "host", "tool_error.h")
FRONT_END_ONLY = {"WINE_CRASH", "MISSING_PART"}


def tool_codes():
    """ExitCode's enumerators as UPPER_SNAKE names and their values."""
    with open(HEADER, encoding="utf-8") as header:
        body = re.search(r"enum class ExitCode : int \{(.*?)\};", header.read(), re.S).group(1)
    pairs = re.findall(r"^\s*(\w+) = (\d+),", body, re.M)
    return {re.sub(r"(?<!^)(?=[A-Z])", "_", name).upper(): int(value) for name, value in pairs}


def front_end_codes():
    return {name: value for name, value in vars(exit_codes).items() if re.fullmatch(r"[A-Z_]+", name)
            and isinstance(value, int)}


class ExitCodesTest(unittest.TestCase):
    def test_every_code_of_orvane_exe_is_here_by_name(self):
        tool = tool_codes()
        self.assertIn("PLUGIN_CRASHED", tool, "the header's enumerators were read")
        self.assertGreaterEqual(len(tool), 16)
        self.assertEqual(tool, {name: value for name, value in front_end_codes().items() if name in tool})

    def test_the_front_end_adds_only_its_own_codes(self):
        extra = set(front_end_codes()) - set(tool_codes())
        self.assertEqual(FRONT_END_ONLY, extra)
        self.assertFalse({front_end_codes()[name] for name in extra} & set(tool_codes().values()),
                         "a code of the front end's own that orvane.exe gives another meaning")

    def test_help_names_every_code_of_orvane_exe(self):
        self.assertLessEqual(set(tool_codes().values()), {code for code, _ in exit_codes.MEANINGS})


if __name__ == "__main__":
    unittest.main()
