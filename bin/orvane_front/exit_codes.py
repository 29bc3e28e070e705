"""The exit codes of bin/orvane. They are orvane.exe's (tools/host/tool_error.h):
a failure found by the front end, by ffmpeg or by the filter in ffmpeg ends
with the code orvane.exe gives the same kind of failure; only a missing
part has one of its own, the shell's 127.
"""
import signal

SUCCESS = 0
FAILED = 1  # the platform failed; here also: Wine could not make its prefix
USAGE = 2
INPUT_UNREADABLE = 3
INPUT_NOT_VIDEO = 4
WINE_CRASH = 5  # how Wine ends a program that crashed
PLUGIN_UNUSABLE = 6  # also: not a PE DLL, or a DLL for a machine orvane.exe does not exist for
PLUGIN_REFUSED = 7
BAD_PARAMETER = 8
OUTPUT_EXISTS = 9
OUTPUT_UNWRITABLE = 10
FILTER_UNAVAILABLE = 11  # orvane.exe's only: the filter is neither registered nor beside it
PLUGIN_CRASHED = 12
NO_ANSWER = 13
ENCODER_FAILED = 14  # OUTPUT needs ffmpeg, which is missing or failed
INTERRUPTED = 128 + signal.SIGINT
TERMINATED = 128 + signal.SIGTERM
MISSING_PART = 127  # dist/, orvane.so, Wine or ffmpeg is not there (a shell's "command not found")

# What --help says of each.
MEANINGS = (
    (SUCCESS, "success"),
    (FAILED, "the platform, the frame worker or ffmpeg failed while running"),
    (USAGE, "usage: unknown command or option, missing, extra or empty argument"),
    (INPUT_UNREADABLE, "INPUT is missing or cannot be read"),
    (INPUT_NOT_VIDEO, "INPUT holds no video that can be read, or gave no frame"),
    (PLUGIN_UNUSABLE, "the plug-in is not found, is no Windows DLL, does not load, or has no plugMain"),
    (PLUGIN_REFUSED, "the plug-in refused to initialise or to instantiate, or takes no 24-bit frames"),
    (BAD_PARAMETER, "a --param is malformed, names a parameter the plug-in lacks, or lies outside 0..1"),
    (OUTPUT_EXISTS, "OUTPUT exists (use --force)"),
    (OUTPUT_UNWRITABLE, "OUTPUT cannot be written (a folder, a missing folder, a full disk, a failed read-back)"),
    (FILTER_UNAVAILABLE, "the Orvane filter is neither registered nor beside orvane.exe"),
    (PLUGIN_CRASHED, "the plug-in crashed (the line names it, the FreeFrame call and the fault)"),
    (NO_ANSWER, "nothing happened for --timeout seconds (the plug-in or the platform stopped answering)"),
    (ENCODER_FAILED, "ffmpeg failed (its last message is shown)"),
    (INTERRUPTED, "interrupted by Ctrl-C (128 + SIGINT)"),
    (TERMINATED, "terminated by SIGTERM (128 + SIGTERM); 129 for SIGHUP"),
    (137, "ffmpeg or orvane.exe was killed (128 + the signal: 137 for SIGKILL)"),
    (MISSING_PART, "a part is missing: dist/ (scripts/build-dist builds it), Wine or ffmpeg"),
)


def for_signal(number):
    """What shells report for a command ended by signal number (130 for Ctrl-C)."""
    return 128 + number


def how_it_ended(program, code):
    """A child's end as a line says it, from the code a shell reports for
    it: "ffmpeg was killed by signal 9 (SIGKILL)", "... ended with exit code 3"."""
    try:
        name = signal.Signals(code - 128).name if code > 128 else None
    except ValueError:
        name = None
    if name:
        return f"{program} was killed by signal {code - 128} ({name})"
    if code == WINE_CRASH and program.endswith(".exe"):
        return f"{program} crashed (Wine ends a crashed program with exit code 5); --verbose shows Wine's report"
    return f"{program} ended with exit code {code}"


class Failure(Exception):
    """A failure the front end reports itself: one "orvane:" line (none when
    the message is empty: orvane.exe has said why) and its exit code."""

    def __init__(self, code, message):
        super().__init__(message)
        self.code = code


class Interrupted(Failure):
    """The run ended because a signal came (exit 128 + its number)."""
