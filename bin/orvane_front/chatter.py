"""Which lines on orvane.exe's standard error are orvane's own. Wine's
libraries and the platform's (ALSA, GStreamer, Wine's debug channels, the
helper processes the wineserver starts) write to the same stream in the same
process, so the only way to tell them apart is the line: orvane.exe starts
each message with "orvane:", and its progress and summary lines have shapes
of their own. Everything else is chatter, shown only with --verbose.
"""
import re

_PROGRESS_LINE = re.compile(r"^frame \d+")  # "frame 40 of 100 (40%), 38.0 fps, 0:00:02 left"
_SUMMARY_LINE = re.compile(r"^\d+ frames? in ")  # "100 frames in 2.63 s (38.0 fps) -> out.avi"


def is_orvane_line(line):
    return line.startswith("orvane:") or is_progress_line(line) or is_summary_line(line)


def is_progress_line(line):
    return bool(_PROGRESS_LINE.match(line))


def is_summary_line(line):
    return bool(_SUMMARY_LINE.match(line))


def is_note(line):
    """An orvane line that informs ("orvane: note: ...", "orvane: warning: ..."), not one that says why a run failed."""
    return line.startswith(("orvane: note:", "orvane: warning:"))
