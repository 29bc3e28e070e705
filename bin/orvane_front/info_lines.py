"""`orvane.exe info INPUT`: its command line, made from apply's, and its
answer, key=value lines, read into what ffmpeg must be told about the frame
stream of `apply ... -`.
"""
import re

from .command_line import CommandLine


class StreamFormat:
    def __init__(self, width, height, frame_rate, frames, audio):
        self.width = width
        self.height = height
        self.frame_rate = frame_rate  # exact, as "num/den"
        self.frames = frames  # what INPUT announces; None when unknown
        self.audio = audio


class Collector:
    """Gathers orvane.exe's standard output."""

    def __init__(self):
        self._data = b""

    def feed(self, data):
        self._data += data

    def close(self):
        pass

    def text(self):
        return self._data.decode("utf-8", "replace").replace("\r\n", "\n")


def command_for(apply_line):
    """info for apply's INPUT, with apply's --timeout."""
    args = ["info"] + apply_line.option_arguments("--timeout") + ["--", apply_line.files()[0].text]
    return CommandLine(args)


def parse(text):
    """The StreamFormat of info's lines; ValueError naming what is missing."""
    values = {}
    for line in text.splitlines():
        key, equals, value = line.partition("=")
        if equals:
            values[key.strip()] = value.strip()
    try:
        width = int(values["width"])
        height = int(values["height"])
        frame_rate = values["frame_rate"]
    except (KeyError, ValueError) as error:
        raise ValueError("no %s" % error) from None
    if width <= 0 or height <= 0:
        raise ValueError("a frame size of %dx%d" % (width, height))
    if not re.fullmatch(r"[1-9][0-9]*(/[1-9][0-9]*)?", frame_rate):
        raise ValueError("a frame rate of %r" % frame_rate)
    frames = values.get("frame_count")
    return StreamFormat(width, height, frame_rate, int(frames) if frames and frames.isdigit() else None,
                        values.get("audio", "no").lower() in ("yes", "true", "1"))
