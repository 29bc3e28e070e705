"""Which lines on orvane.exe's standard error are orvane's own. Wine's
libraries and the platform's (ALSA, GStreamer, Wine's debug channels, the
helper processes the wineserver starts) write to the same stream in the same
process, so the only way to tell them apart is the line: orvane.exe starts
each message with "orvane:", and its progress and summary lines have shapes
of their own. Everything else is chatter, shown only with --verbose.
"""
import re

_PROGRESS_LINE = re.compile(r"^frame \d+")
_ORVANE_LINE = re.compile(
    r"^(?:orvane:"  # a message
    r"|frame \d+"  # the progress line
    r"|\d+ frames? in )"  # the summary line
)


def is_orvane_line(line):
    return bool(_ORVANE_LINE.match(line))


def is_progress_line(line):
    return bool(_PROGRESS_LINE.match(line))
