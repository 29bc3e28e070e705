"""The part of INPUT the user's ffmpeg options keep (-ss, -t, -to, -frames:v),
so the progress line knows how many frames to expect. ffmpeg's own duration
syntax: [-][HH:]MM:SS[.m...] or [-]S+[.m...][s|ms|us].
"""
import re

_SEXAGESIMAL = re.compile(r"(-?)(?:(\d+):)?(\d+):(\d+(?:\.\d*)?)")
_SECONDS = re.compile(r"(-?)(\d+(?:\.\d*)?|\.\d+)(s|ms|us)?")
_UNITS = {None: 1.0, "s": 1.0, "ms": 1e-3, "us": 1e-6}


def duration(text):
    """Seconds, or None when text is not one of ffmpeg's durations."""
    match = _SEXAGESIMAL.fullmatch(text)
    if match:
        sign, hours, minutes, seconds = match.groups()
        value = int(hours or 0) * 3600 + int(minutes) * 60 + float(seconds)
        return -value if sign else value
    match = _SECONDS.fullmatch(text)
    if match:
        sign, number, unit = match.groups()
        value = float(number) * _UNITS[unit]
        return -value if sign else value
    return None


def output_window(options):
    """(start seconds, length in seconds or None, frame limit or None) of
    ffmpeg output options; the last of each counts, as in ffmpeg."""
    values = {}
    for index in range(len(options) - 1):
        name = options[index]
        if name in ("-ss", "-t", "-to", "-frames:v", "-vframes", "-frames"):
            values[name] = options[index + 1]
    start = max(0.0, duration(values.get("-ss", "0")) or 0.0)
    length = duration(values["-t"]) if "-t" in values else None
    if length is None and "-to" in values and duration(values["-to"]) is not None:
        length = max(0.0, duration(values["-to"]) - start)
    frames = None
    for name in ("-frames", "-vframes", "-frames:v"):
        if name in values and values[name].isdigit():
            frames = int(values[name])
    return start, length, frames
