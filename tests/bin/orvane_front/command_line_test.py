"""What the front end sees in orvane's command line: the command, which
arguments are files, the plug-in, --verbose, and apply's ffmpeg options."""
import unittest

import support  # noqa: F401
from orvane_front.command_line import CommandLine, UsageError


def kinds(line):
    return [(argument.kind, argument.prefix + argument.text) for argument in line.arguments]


class CommandLineTest(unittest.TestCase):
    CASES = [
        # name, arguments, command, [(kind, text)...], ffmpeg extras, verbose
        ("apply", ["apply", "--plugin", "tint", "in.mp4", "out.mp4"], "apply",
         [("command", "apply"), ("option", "--plugin"), ("plugin", "tint"), ("file", "in.mp4"), ("file", "out.mp4")],
         [], False),
        ("joined_values", ["apply", "--plugin=/x/y.dll", "--param=Levels=0.5", "a.avi", "b.avi"], "apply",
         [("command", "apply"), ("plugin", "--plugin=/x/y.dll"), ("option", "--param=Levels=0.5"),
          ("file", "a.avi"), ("file", "b.avi")], [], False),
        ("value_looks_like_a_file", ["apply", "--param", "0=1", "--timeout", "5", "i.mkv", "o.mkv"], "apply",
         [("command", "apply"), ("option", "--param"), ("value", "0=1"), ("option", "--timeout"), ("value", "5"),
          ("file", "i.mkv"), ("file", "o.mkv")], [], False),
        ("ffmpeg_options_after_files", ["apply", "--plugin", "p", "i.mp4", "o.mp4", "--", "-crf", "18"], "apply",
         [("command", "apply"), ("option", "--plugin"), ("plugin", "p"), ("file", "i.mp4"), ("file", "o.mp4"),
          ("separator", "--"), ("extra", "-crf"), ("extra", "18")], ["-crf", "18"], False),
        ("files_named_like_options", ["apply", "--plugin", "p", "--", "-in.mp4", "-out.mp4", "-an"], "apply",
         [("command", "apply"), ("option", "--plugin"), ("plugin", "p"), ("separator", "--"),
          ("file", "-in.mp4"), ("file", "-out.mp4"), ("extra", "-an")], ["-an"], False),
        ("verbose_anywhere", ["--verbose", "info", "--verbose", "clip.mov"], "info",
         [("command", "info"), ("file", "clip.mov")], [], True),
        ("verbose_after_separator_is_a_file", ["info", "--", "--verbose"], "info",
         [("command", "info"), ("separator", "--"), ("file", "--verbose")], [], False),
        ("stdout_output", ["apply", "-y", "--plugin", "p", "i.avi", "-"], "apply",
         [("command", "apply"), ("option", "-y"), ("option", "--plugin"), ("plugin", "p"), ("file", "i.avi"),
          ("file", "-")], [], False),
        ("extra_positional_left_for_orvane", ["apply", "--plugin", "p", "a", "b", "c"], "apply",
         [("command", "apply"), ("option", "--plugin"), ("plugin", "p"), ("file", "a"), ("file", "b"),
          ("positional", "c")], [], False),
        ("params_has_no_files", ["params", "--plugin", "invert"], "params",
         [("command", "params"), ("option", "--plugin"), ("plugin", "invert")], [], False),
        ("version", ["--version"], None, [("option", "--version")], [], False),
        ("nothing", [], None, [], [], False),
    ]

    def test_cases(self):
        for name, args, command, expected, extras, verbose in self.CASES:
            with self.subTest(name):
                line = CommandLine(args)
                self.assertEqual(command, line.command)
                self.assertEqual(expected, kinds(line))
                self.assertEqual(extras, line.extras())
                self.assertEqual(verbose, line.verbose)

    def test_decode_is_the_front_ends(self):
        cases = [
            ("default", ["apply", "--plugin", "p", "i", "o"], "ffmpeg"),
            ("platform", ["apply", "--decode", "platform", "--plugin", "p", "i", "o"], "platform"),
            ("joined", ["--decode=platform", "info", "i"], "platform"),
            ("after_separator_is_a_file", ["info", "--", "--decode"], "ffmpeg"),
        ]
        for name, args, decoder in cases:
            with self.subTest(name):
                line = CommandLine(args)
                self.assertEqual(decoder, line.decoder())
                self.assertNotIn("--decode", [argument.text for argument in line.arguments if argument.kind != "file"])
        for args, words in ((["apply", "--decode"], "needs"), (["--decode", "gstreamer", "info", "i"], "gstreamer")):
            with self.subTest(args):
                with self.assertRaises(UsageError) as raised:
                    CommandLine(args)
                self.assertIn(words, str(raised.exception))

    def test_option_arguments_keep_their_form(self):
        line = CommandLine(["apply", "--timeout", "9", "--timeout=4", "--plugin", "p", "i", "o"])
        self.assertEqual(["--timeout", "9", "--timeout=4"], line.option_arguments("--timeout"))
        self.assertTrue(CommandLine(["apply", "-y", "i", "o"]).has_option("--force", "-f", "-y"))
        self.assertFalse(CommandLine(["apply", "--", "-y", "o"]).has_option("--force", "-f", "-y"))


if __name__ == "__main__":
    unittest.main()
