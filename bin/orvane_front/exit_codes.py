"""The exit codes the front end gives itself. They are orvane.exe's (its
`--help` lists them): a failure the front end finds before or around
orvane.exe ends with the code orvane.exe gives the same kind of failure;
only a missing orvane.exe or Wine has one of its own, the shell's 127.
"""
SUCCESS = 0
FAILED = 1  # the platform failed; here also: Wine could not make its prefix
USAGE = 2
INPUT_UNREADABLE = 3
INPUT_NOT_VIDEO = 4
WINE_CRASH = 5  # how Wine ends a program that crashed
PLUGIN_UNUSABLE = 6  # also: not a PE DLL, or a DLL for a machine orvane.exe does not exist for
OUTPUT_EXISTS = 9
OUTPUT_UNWRITABLE = 10
ENCODER_FAILED = 14  # OUTPUT needs ffmpeg, which is missing or failed
MISSING_PART = 127  # dist/<tree>/orvane.exe or Wine is not there (a shell's "command not found")


def for_signal(number):
    """What shells report for a command ended by signal number (130 for Ctrl-C)."""
    return 128 + number


class Failure(Exception):
    """A failure the front end reports itself: one "orvane:" line (none when
    the message is empty: orvane.exe has said why) and its exit code."""

    def __init__(self, code, message):
        super().__init__(message)
        self.code = code
