"""apply's and info's command lines where the front end runs them itself:
orvane.exe's rules and exit codes (2 for usage, 8 for a malformed --param)."""
import unittest

import support  # noqa: F401
from orvane_front import apply_options
from orvane_front.command_line import CommandLine
from orvane_front.exit_codes import Failure


def apply(*args):
    return apply_options.parse_apply(CommandLine(["apply", *args]))


class ParseApplyTest(unittest.TestCase):
    def test_everything_given(self):
        options = apply("-q", "--param", "Levels=0.5", "--param=0=1", "-y", "--timeout=0", "--plugin=fx",
                        "in.mp4", "out.mkv", "--", "-t", "2", "-an")
        self.assertEqual(("fx", ["Levels=0.5", "0=1"], True, True, 0, "in.mp4", "out.mkv", ["-t", "2", "-an"]),
                         (options.plugin, options.params, options.quiet, options.force, options.timeout,
                          options.input, options.output, options.ffmpeg_options))

    def test_defaults(self):
        options = apply("--plugin", "fx", "-", "-")
        self.assertEqual((False, False, 30, "-", "-"),
                         (options.quiet, options.force, options.timeout, options.input, options.output))

    def test_refused(self):
        cases = [
            # name, arguments, exit code, words
            ("unknown_option", ["--plugin", "p", "--frobnicate", "i", "o"], 2, "unknown option '--frobnicate'"),
            ("no_plugin", ["i", "o"], 2, "needs --plugin"),
            ("plugin_twice", ["--plugin", "a", "--plugin", "b", "i", "o"], 2, "twice"),
            ("plugin_without_value", ["i", "o", "--plugin"], 2, "--plugin needs"),
            ("no_output", ["--plugin", "p", "i"], 2, "INPUT and OUTPUT"),
            ("extra_argument", ["--plugin", "p", "i", "o", "x"], 2, "unexpected argument 'x'"),
            ("empty_input", ["--plugin", "p", "", "o"], 2, "INPUT is an empty argument"),
            ("flag_with_value", ["--quiet=1", "--plugin", "p", "i", "o"], 2, "takes no value"),
            ("timeout_not_whole", ["--timeout", "1.5", "--plugin", "p", "i", "o"], 2, "whole seconds"),
            ("param_without_equals", ["--param", "Levels", "--plugin", "p", "i", "o"], 8, "INDEX=VALUE"),
            ("param_not_a_number", ["--param", "Levels=half", "--plugin", "p", "i", "o"], 8, "not a number"),
            ("param_nan", ["--param", "Levels=nan", "--plugin", "p", "i", "o"], 8, "not a number"),
            ("param_outside", ["--param", "0=1.5", "--plugin", "p", "i", "o"], 8, "0..1"),
            ("param_without_name", ["--param", "=0.5", "--plugin", "p", "i", "o"], 8, "missing"),
            ("param_index_too_large", ["--param", "4294967296=0", "--plugin", "p", "i", "o"], 8, "too large"),
            ("param_twice_any_case", ["--param", "Amount=0", "--param", "AMOUNT=1", "--plugin", "p", "i", "o"], 8,
             "already set"),
            ("param_with_separator", ["--param", "a;b=0", "--plugin", "p", "i", "o"], 8, "';'"),
        ]
        for name, args, code, words in cases:
            with self.subTest(name):
                with self.assertRaises(Failure) as raised:
                    apply(*args)
                self.assertEqual(code, raised.exception.code)
                self.assertIn(words, str(raised.exception))

    def test_info(self):
        self.assertEqual("clip.mp4", apply_options.parse_info(CommandLine(["info", "--timeout", "5", "clip.mp4"])).input)
        for args in (["info"], ["info", "a", "b"], ["info", "--plugin", "p", "a"]):
            with self.subTest(args):
                with self.assertRaises(Failure) as raised:
                    apply_options.parse_info(CommandLine(args))
                self.assertEqual(2, raised.exception.code)


if __name__ == "__main__":
    unittest.main()
