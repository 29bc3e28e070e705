"""Ctrl-C, SIGTERM and SIGHUP while children run. The children run in a
session of their own, so a terminal's Ctrl-C reaches only the front end,
which hands every such signal on as an interrupt: for orvane.exe a Ctrl-C
typed on its console (exe_run.py gives it one), the one thing a Windows
program under Wine can act on (stop the graph, remove its temporary file,
exit 130): SIGTERM would kill it at once, and 64-bit Wine drops a SIGINT
sent by kill. ffmpeg gets SIGINT. A second signal ends every child at once:
orvane.exe gets its second Ctrl-C (it then stops without waiting), any
other child SIGKILL, so an ffmpeg flushing a slow encoder is not waited
for. The front end then exits as the first signal it got says (130, 143,
129), and orvane.exe's "interrupted (Ctrl-C)" is reworded for the signal
that really came.
"""
import os
import signal

_HANDLED = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)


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
        """Watches child pid; interrupt() interrupts it, the first time and
        again (default: SIGINT, then SIGKILL)."""
        if interrupt is None:
            child = (pid, lambda: _send(pid, signal.SIGINT), lambda: _send(pid, signal.SIGKILL))
        else:
            child = (pid, interrupt, interrupt)
        self._children.append(child)
        if self.received is not None:  # it came before the child existed
            child[1]()

    def remove(self, pid):
        self._children = [child for child in self._children if child[0] != pid]

    def interrupt_children(self):
        for _, interrupt, _ in list(self._children):
            interrupt()

    def reworded(self, text):
        """An orvane.exe line about the Ctrl-C it was given, put as the signal the front end got."""
        words = _WORDS.get(self.received)
        if words and text.startswith(_CTRL_C):
            return "orvane: " + words + text[len(_CTRL_C):]
        return text

    def _handle(self, number, frame):
        if self.received is None:
            self.received = number
            self.interrupt_children()
            return
        for _, _, again in list(self._children):
            again()


_CTRL_C = "orvane: interrupted (Ctrl-C)"
_WORDS = {signal.SIGTERM: "terminated (SIGTERM)", signal.SIGHUP: "hung up (SIGHUP)"}


def _send(pid, number):
    try:
        os.kill(pid, number)
    except ProcessLookupError:
        pass
