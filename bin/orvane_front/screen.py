"""Where the front end's lines end up. On a terminal the progress line is
shown in place, each new one replacing the last; any other line first
clears it. Into files and pipes every line goes as it came. A stream whose
reader has gone (`bin/orvane --help | head -3`) takes nothing more, quietly:
the run goes on, and ends as it would have.
"""
import os


class Screen:
    def __init__(self):
        self._progress_on = None  # the terminal stream showing a progress line
        self._gone = set()  # file descriptors whose reader has gone

    def line(self, target, text, progress=False):
        in_place = progress and _is_terminal(target)
        if self._progress_on is not None:
            self._write(self._progress_on, b"\r\x1b[K", flush=not (in_place and self._progress_on is target))
            self._progress_on = None
        if in_place:
            self._write(target, text.encode("utf-8"))
            self._progress_on = target
        else:
            self._write(target, text.encode("utf-8") + b"\n")

    @staticmethod
    def is_terminal(target):
        return _is_terminal(target)

    def finish(self):
        """Clears a progress line still shown; a stream whose reader has gone
        is pointed at /dev/null, so nothing complains when the program ends."""
        if self._progress_on is not None:
            self._write(self._progress_on, b"\r\x1b[K")
            self._progress_on = None
        for descriptor in self._gone:
            null = os.open(os.devnull, os.O_WRONLY)
            os.dup2(null, descriptor)
            os.close(null)

    def _write(self, target, data, flush=True):
        descriptor = _descriptor(target)
        if descriptor in self._gone:
            return
        try:
            target.write(data)
            if flush:
                target.flush()
        except BrokenPipeError:
            if descriptor is not None:
                self._gone.add(descriptor)


def _descriptor(stream):
    try:
        return stream.fileno()
    except (AttributeError, OSError, ValueError):
        return None


def _is_terminal(stream):
    try:
        return os.isatty(stream.fileno())
    except (AttributeError, OSError, ValueError):
        return False


SCREEN = Screen()
