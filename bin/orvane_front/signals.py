"""Ctrl-C, SIGTERM and SIGHUP while children run. The children run in a
session of their own, so a terminal's Ctrl-C reaches only the front end,
which hands every such signal on as an interrupt: for orvane.exe a Ctrl-C
typed on its console (exe_run.py gives it one), the one thing a Windows
program under Wine can act on (stop the graph, remove its temporary file,
exit 130): SIGTERM would kill it at once, and 64-bit Wine drops a SIGINT
sent by kill. ffmpeg gets SIGINT. The front end then exits as the signal it
got says (130, 143, 129). A second signal ends the children at once
(SIGKILL, or the kill a child was added with).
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

    def add(self, pid, interrupt=None, kill=None):
        """Watches child pid; interrupt() interrupts it (default: SIGINT),
        kill() ends it (default: SIGKILL)."""
        self._children.append((pid, interrupt or (lambda: _send(pid, signal.SIGINT)),
                               kill or (lambda: _send(pid, signal.SIGKILL))))
        if self.received is not None:  # it came before the child existed
            self._children[-1][1]()

    def remove(self, pid):
        self._children = [child for child in self._children if child[0] != pid]

    def interrupt_children(self):
        for _, interrupt, _ in list(self._children):
            interrupt()

    def kill_children(self):
        for _, _, kill in list(self._children):
            kill()

    def _handle(self, number, frame):
        if self.received is None:
            self.received = number
            self.interrupt_children()
        else:
            self.kill_children()


def _send(pid, number):
    try:
        os.kill(pid, number)
    except ProcessLookupError:
        pass
