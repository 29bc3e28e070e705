"""Ctrl-C, SIGTERM and SIGHUP while children run. The children run in a
session of their own, so a terminal's Ctrl-C reaches only the front end,
which hands every such signal on as an interrupt: for orvane.exe a Ctrl-C
typed on its console (exe_run.py gives it one), the one thing a Windows
program under Wine can act on (stop the graph, remove its temporary file,
exit 130): SIGTERM would kill it at once, and 64-bit Wine drops a SIGINT
sent by kill. ffmpeg gets SIGINT. A second signal ends every child at once,
with SIGKILL, so an ffmpeg flushing a slow encoder is not waited for, nor
an orvane.exe still stopping (Wine gives it its second Ctrl-C only once
the handler of the first has returned; its temporary file goes with it,
and its encoder's script ends its ffmpeg). The front end then exits as
the first signal it got says (130, 143, 129), and orvane.exe's
"interrupted (Ctrl-C)" is reworded for the signal that really came.
Children also end with the front end (end_with_parent): one killed
outright leaves none of them running.
"""
import ctypes
import os
import signal
import subprocess
import sys

_HANDLED = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)
_PR_SET_PDEATHSIG = 1
# Loaded here: a child between fork and exec must not load libraries.
_LIBC = ctypes.CDLL(None, use_errno=True) if sys.platform.startswith("linux") else None


def end_with_parent():
    """For a child between fork and exec (preexec_fn): it gets SIGKILL when
    the front end ends, however it ends, so none outlives a front end that
    was killed. (The kernel ties this to the thread that started the child:
    children are started from the main thread.)"""
    if _LIBC is not None:
        _LIBC.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL)


class ForwardedSignals:
    def __init__(self):
        self.received = None  # the first signal number, once one came
        self._children = []
        self._previous = {}

    def __enter__(self):
        for number in _HANDLED:
            self._previous[number] = signal.signal(number, self._handle)
        return self

    def __exit__(self, *exc):
        for number, handler in self._previous.items():
            signal.signal(number, handler)
        return False

    def add(self, pid, interrupt=None):
        """Watches child pid: interrupt() interrupts it at the first signal
        (default: SIGINT), SIGKILL ends it at the second."""
        first = interrupt if interrupt is not None else lambda: _send(pid, signal.SIGINT)
        child = (pid, first, lambda: _send(pid, signal.SIGKILL))
        self._children.append(child)
        if self.received is not None:  # it came before the child existed
            child[1]()

    def run(self, command):
        """Runs command to its end, as subprocess.run with its output captured,
        watched like every child: a signal interrupts it, a second kills it."""
        child = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                 start_new_session=True, preexec_fn=end_with_parent)
        self.add(child.pid)
        try:
            out, err = child.communicate()
        finally:
            self.remove(child.pid)
        return subprocess.CompletedProcess(command, child.returncode, out, err)

    def remove(self, pid):
        self._children = [child for child in self._children if child[0] != pid]

    def interrupt_children(self):
        for _, interrupt, _ in list(self._children):
            interrupt()

    def words(self):
        """What the signal that came is, as a message says it: "interrupted (Ctrl-C)"."""
        return _WORDS.get(self.received, "interrupted (Ctrl-C)")

    def reworded(self, text):
        """An orvane.exe line about the Ctrl-C it was given, put as the signal the front end got."""
        if self.received is not None and text.startswith(_CTRL_C):
            return "orvane: " + self.words() + text[len(_CTRL_C):]
        return text

    def _handle(self, number, frame):
        if self.received is None:
            self.received = number
            self.interrupt_children()
            return
        for _, _, again in list(self._children):
            again()


_WORDS = {signal.SIGINT: "interrupted (Ctrl-C)", signal.SIGTERM: "terminated (SIGTERM)",
          signal.SIGHUP: "hung up (SIGHUP)"}
_CTRL_C = "orvane: " + _WORDS[signal.SIGINT]  # how orvane.exe's line on its Ctrl-C begins


def _send(pid, number):
    try:
        os.kill(pid, number)
    except ProcessLookupError:
        pass
