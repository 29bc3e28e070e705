"""Where the front end's lines end up. On a terminal the progress line is
shown in place, each new one replacing the last (orvane.exe, writing into a
pipe, prints one every few seconds on a line of its own); any other line
first clears it. Into files and pipes every line goes as it came.
"""
import os


class Screen:
    def __init__(self):
        self._progress_on = None  # the terminal stream showing a progress line

    def line(self, target, text, progress=False):
        in_place = progress and _is_terminal(target)
        if self._progress_on is not None:
            self._progress_on.write(b"\r\x1b[K")
            if not (in_place and self._progress_on is target):
                self._progress_on.flush()
            self._progress_on = None
        if in_place:
            target.write(text.encode("utf-8"))
            self._progress_on = target
        else:
            target.write(text.encode("utf-8") + b"\n")
        target.flush()

    def finish(self):
        """Clears a progress line still shown."""
        if self._progress_on is not None:
            self._progress_on.write(b"\r\x1b[K")
            self._progress_on.flush()
            self._progress_on = None


def _is_terminal(stream):
    try:
        return os.isatty(stream.fileno())
    except (AttributeError, OSError, ValueError):
        return False


SCREEN = Screen()
