"""Runs one orvane.exe under Wine and passes on what it says: its standard
output as LF-terminated text (or, for `apply ... -`, its bytes untouched to a
sink), its own lines from standard error (chatter.py), paths put back the
way the user wrote them (wine_paths.MessagePaths).

The wineserver's helper processes inherit orvane.exe's standard error and
hold it open for seconds after orvane.exe ends, so the end of a run is the
end of the process (a pidfd where the kernel has them), never the end of
the pipe; what orvane.exe wrote before it ended is read out after.
"""
import fcntl
import os
import selectors
import subprocess
import termios

from . import chatter
from .screen import SCREEN
from .signals import end_with_parent

_CHUNK = 1 << 20


class TextLines:
    """Bytes in, whole lines out: CRLF to LF, paths rewritten, orvane's own
    lines only (unless keep_all), each written at once; those of orvane's
    lines for which hold(text) is true (paths rewritten) are held back by
    hold, not shown."""

    def __init__(self, target, paths, keep_all, filter_chatter, hold=None):
        self._target = target
        self._paths = paths
        self._keep_all = keep_all
        self._filter_chatter = filter_chatter
        self._hold = hold
        self._muted = False
        self._pending = b""
        self.signals = None  # set by run(): orvane's words for the signal that came
        self.messages = []  # orvane's "orvane:" lines, as shown

    def mute(self):
        """From now on only what keep_all shows anyway."""
        self._muted = True

    def feed(self, data):
        self._pending += data
        *lines, self._pending = self._pending.split(b"\n")
        for line in lines:
            self._line(line)

    def close(self):
        if self._pending:
            self._line(self._pending)
            self._pending = b""

    def _line(self, raw):
        text = raw.rstrip(b"\r").decode("utf-8", "replace")
        own = not self._filter_chatter or chatter.is_orvane_line(text)
        if own and self._hold is not None and self._hold(self._paths.rewrite(text)):
            return
        if own and self._muted:
            own = False
        if own and self.signals is not None:
            text = self.signals.reworded(text)
        if own and text.startswith("orvane:"):
            self.messages.append(self._paths.rewrite(text))
        if own or self._keep_all:
            SCREEN.line(self._target, self._paths.rewrite(text) if own else text,
                        progress=own and chatter.is_progress_line(text))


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


class FrameBytes:
    """Bytes in, the same bytes out to a file descriptor, counted: moved
    inside the kernel (splice) where it can, else read and written. A sink
    that stops taking them (the reader ended) is noted, once, through
    on_broken, and whatever follows is dropped."""

    def __init__(self, fd, on_broken):
        self._fd = fd
        self._on_broken = on_broken
        self._splice = hasattr(os, "splice")
        self.count = 0
        self.broken = False

    def take(self, source):
        """Moves what source (ready to read) holds; False at its end."""
        if self._splice and not self.broken:
            try:
                moved = os.splice(source, self._fd, _CHUNK)
            except BlockingIOError:
                return True
            except BrokenPipeError:
                self._break()
                return True
            except OSError:  # a sink splice cannot write to
                self._splice = False
            else:
                self.count += moved
                return moved > 0
        try:
            data = os.read(source, _CHUNK)
        except BlockingIOError:
            return True
        self.feed(data)
        return bool(data)

    def feed(self, data):
        if self.broken:
            return
        view = memoryview(data)
        while view:
            try:
                written = os.write(self._fd, view)
            except OSError:
                self._break()
                return
            view = view[written:]
            self.count += written

    def _break(self):
        self.broken = True
        self._on_broken()

    def close(self):
        pass


def run(command, env, out, err, signals, cwd=None):
    """Runs command (wine, orvane.exe and its arguments), feeding its
    standard output to out and its standard error to err (TextLines or
    FrameBytes); returns its exit code, or for a process ended by a signal
    what a shell reports (137 for SIGKILL, 143 for SIGTERM)."""
    if isinstance(err, TextLines):
        err.signals = signals
    console = _Console()
    try:
        process = subprocess.Popen(
            command, env=env, cwd=cwd, stdin=console.child_end(), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            start_new_session=True, preexec_fn=console.child_setup(),
        )
    finally:
        console.started()
    signals.add(process.pid, console.interrupt(process.pid))
    sinks = {process.stdout.fileno(): out, process.stderr.fileno(): err}
    if console.fd is not None:
        sinks[console.fd] = _Discard()  # what Wine's console writes to it, read so it never fills
    try:
        _pump(process, sinks)
        code = process.wait()
        return 128 - code if code < 0 else code
    finally:
        signals.remove(process.pid)
        console.close()
        process.stdout.close()
        process.stderr.close()
        out.close()
        err.close()


class _Console:
    """orvane.exe's standard input: a terminal of its own, so Wine gives it a
    console, on which a typed Ctrl-C (the byte 0x03) becomes the console
    event orvane.exe handles. Without terminals (none left, or none in this
    container) stdin is empty and an interrupt is a SIGINT."""

    def __init__(self):
        try:
            self._ours, self._theirs = os.openpty()
        except OSError:
            self._ours = self._theirs = None

    @property
    def fd(self):
        return self._ours

    def child_end(self):
        return self._theirs if self._theirs is not None else subprocess.DEVNULL

    def child_setup(self):
        """What the child does in its new session before it starts: take the
        terminal as its controlling one, as a shell does when it opens its
        terminal; Wine turns a Ctrl-C typed there into the console event
        only then. Either way it ends with the front end."""
        if self._theirs is None:
            return end_with_parent

        def setup():
            end_with_parent()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        return setup

    def started(self):
        if self._theirs is not None:
            os.close(self._theirs)
            self._theirs = None

    def interrupt(self, pid):
        if self._ours is None:
            return None  # the default: SIGINT
        ours = self._ours

        def type_ctrl_c():
            try:
                os.write(ours, b"\x03")
            except OSError:
                pass

        return type_ctrl_c

    def close(self):
        if self._ours is not None:
            os.close(self._ours)
            self._ours = None


def _pump(process, sinks):
    selector = selectors.DefaultSelector()
    for fd in sinks:
        os.set_blocking(fd, False)
        selector.register(fd, selectors.EVENT_READ)
    exit_fd = None
    if hasattr(os, "pidfd_open"):
        try:
            exit_fd = os.pidfd_open(process.pid)
            selector.register(exit_fd, selectors.EVENT_READ)
        except OSError:
            exit_fd = None
    try:
        open_fds = set(sinks)
        while open_fds:
            ended = process.poll() is not None
            # Once the process has ended, read what is there and stop; before,
            # wait for data or the end (a pidfd wakes at once, else look again soon).
            events = selector.select(timeout=0 if ended else (None if exit_fd is not None else 0.2))
            ready = [key.fd for key, _ in events if key.fd != exit_fd]
            if ended and not ready:
                break
            for fd in ready:
                if not _take(fd, sinks[fd]):
                    selector.unregister(fd)
                    open_fds.discard(fd)
    finally:
        selector.close()
        if exit_fd is not None:
            os.close(exit_fd)


class _Discard:
    def feed(self, data):
        pass

    def close(self):
        pass


def _take(fd, sink):
    """Hands what fd holds to sink; False at the end of fd."""
    if hasattr(sink, "take"):
        return sink.take(fd)
    try:
        data = os.read(fd, _CHUNK)
    except BlockingIOError:
        return True
    except OSError:  # a terminal whose other end is closed
        return False
    if data:
        sink.feed(data)
    return bool(data)
