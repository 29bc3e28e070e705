"""The progress line and the summary of a run the front end drives itself,
in orvane.exe's words: "frame 40 of 100 (40%), 38.0 fps, 0:00:02 left",
rewritten in place on a terminal; in a pipe or a log a line with the first
frames, then one every 5 s. Then "100 frames in 2.63 s (38.0 fps) -> OUTPUT".
"""
import time

from .screen import SCREEN

_TERMINAL_INTERVAL = 0.1
_LOG_INTERVAL = 5.0


class Progress:
    def __init__(self, quiet, total, target, summary_target):
        """total: the frames expected (None when unknown); target and
        summary_target: the binary streams progress and summary go to."""
        self._quiet = quiet
        self._total = total if total and total > 0 else None
        self._target = target
        self._summary_target = summary_target
        self._terminal = SCREEN.is_terminal(target)
        self._start = time.monotonic()
        self._last = None

    def seconds(self):
        return time.monotonic() - self._start

    def update(self, frames):
        if self._quiet or frames <= 0:
            return
        now = time.monotonic()
        interval = _TERMINAL_INTERVAL if self._terminal else _LOG_INTERVAL
        if self._last is not None and now - self._last < interval:
            return
        self._last = now
        SCREEN.line(self._target, line(frames, self._total, now - self._start), progress=True)

    def finish(self, frames, output, note=None):
        if self._quiet:
            return
        seconds = self.seconds()
        fps = frames / seconds if seconds > 0 else 0.0
        SCREEN.line(self._summary_target, f"{frames} frames in {seconds:.2f} s ({fps:.1f} fps) -> {output}" +
                    (f" ({note})" if note else ""))


def line(frames, total, seconds):
    fps = frames / seconds if seconds > 0 else 0.0
    if not total:
        return f"frame {frames}, {fps:.1f} fps"
    total = max(total, frames)  # ffmpeg may repeat frames to keep a constant rate
    if fps > 0:
        left = int(max(total - frames, 0) / fps + 0.5)
        time_left = f"{left // 3600}:{left // 60 % 60:02d}:{left % 60:02d} left"
    else:
        time_left = "time left unknown"
    return f"frame {frames} of {total} ({frames * 100 // total}%), {fps:.1f} fps, {time_left}"
