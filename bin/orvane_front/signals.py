"""Ctrl-C, SIGTERM and SIGHUP while children run. The children run in a
session of their own, so a terminal's Ctrl-C reaches only the front end,
which hands every such signal on as SIGINT: under Wine that is the one a
Windows program can act on (a console Ctrl-C: stop the graph, remove its
temporary file, exit 130); SIGTERM would kill it with its temporary file
left. The front end then exits as the signal it got says (130, 143, 129).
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

    def add(self, pid):
        self._children.append(pid)
        if self.received is not None:  # it came before the child existed
            self._interrupt(pid)

    def remove(self, pid):
        if pid in self._children:
            self._children.remove(pid)

    def interrupt_children(self):
        for pid in list(self._children):
            self._interrupt(pid)

    def _handle(self, number, frame):
        if self.received is None:
            self.received = number
        self.interrupt_children()

    @staticmethod
    def _interrupt(pid):
        try:
            os.kill(pid, signal.SIGINT)
        except ProcessLookupError:
            pass
