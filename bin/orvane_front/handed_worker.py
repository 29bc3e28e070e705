"""The frame worker of apply's effect instance, started by the front end as
soon as it knows the plug-in and handed over to orvane.so through ffmpeg's
environment, so that Wine's start, the plug-in's loading and the Orvane
filter's creation overlap ffprobe's and ffmpeg's reading of INPUT: the
instance's first frame finds it waiting for the frame size. orvane.so
starts its own for any other instance (frame_protocol.h has the exchange,
frei0r/worker_process.h the handover's variables).

The worker is this process's child, in a session of its own (a Ctrl-C at
the terminal is for the front end to pass on) and killed should this
process die (signals.end_with_parent). A thread waits for it and writes its
wait status into the pipe the filter watches for its end; the filter kills
it through its pidfd. The worker's standard input is the filter's alone
once ffmpeg has it, so it ends with the instance, or with ffmpeg; without
--verbose its standard error (Wine's chatter) goes nowhere, as the
filter's own workers' does.
"""
import os
import signal
import struct
import subprocess
import threading

from . import wine_paths, wine_server, worker_command
from .signals import end_with_parent

FDS_VARIABLE = "ORVANE_WORKER_FDS"
PLUGIN_VARIABLE = "ORVANE_WORKER_PLUGIN"


def start(plugin, tree, layout, prefix, environ, windows_environment, verbose=False):
    """The worker for `plugin` (a plug-in file, as the filter's parameter
    names it, that `tree` loads) under way in `prefix`;
    windows_environment(environ, prefix, paths, sound) is the environment
    Windows programs run in (main.py's). None where a worker cannot be
    handed over (a kernel without pidfds): the filter then
    starts its own."""
    command = worker_command.command(plugin, plugin, tree, layout)
    wine_server.keep_up(prefix, environ)
    env = windows_environment(environ, prefix, wine_paths.MessagePaths(), False)
    try:
        return HandedWorker(command, plugin, env, None if verbose else subprocess.DEVNULL)
    except (OSError, AttributeError):
        return None


class HandedWorker:
    def __init__(self, command, plugin, env, stderr):
        self._plugin = plugin
        requests_read, self._requests = os.pipe()
        self._replies, replies_write = os.pipe()
        self._ended, self._ended_write = os.pipe()
        try:
            self._process = subprocess.Popen(command, env=env, stdin=requests_read, stdout=replies_write,
                                             stderr=stderr, start_new_session=True, preexec_fn=end_with_parent)
        except OSError:
            for descriptor in (self._requests, self._replies, self._ended, self._ended_write):
                os.close(descriptor)
            raise
        finally:
            os.close(requests_read)
            os.close(replies_write)
        try:
            # Before anyone can reap it: the number is surely the worker's.
            self._pidfd = os.pidfd_open(self._process.pid)
        except OSError:
            self._process.kill()
            self._process.wait()
            for descriptor in (self._requests, self._replies, self._ended, self._ended_write):
                os.close(descriptor)
            raise
        self._held = [self._requests, self._replies, self._ended]
        self._waiter = threading.Thread(target=self._wait, daemon=True)
        self._waiter.start()

    def handover(self):
        """(the descriptors ffmpeg must inherit, the variables of its
        environment that name them)"""
        fds = (self._requests, self._replies, self._ended, self._pidfd)
        return fds, {FDS_VARIABLE: " ".join(str(fd) for fd in fds), PLUGIN_VARIABLE: self._plugin}

    def handed(self):
        """Once ffmpeg has started with them: this process lets go of the
        pipes, so the worker's input ends when ffmpeg's copy does."""
        for descriptor in self._held:
            os.close(descriptor)
        self._held = []

    def stop(self, seconds):
        """Ends the worker: lets go of the pipes, waits up to `seconds` for
        it to end by itself (0: not at all), kills it otherwise, and reaps
        it."""
        self.handed()
        self._waiter.join(seconds)
        if self._waiter.is_alive():
            try:
                signal.pidfd_send_signal(self._pidfd, signal.SIGKILL)
            except ProcessLookupError:
                pass  # it has just ended
            self._waiter.join()
        os.close(self._pidfd)

    def _wait(self):
        code = self._process.wait()
        status = (code & 0xFF) << 8 if code >= 0 else -code  # as waitpid(2) gives it
        try:
            os.write(self._ended_write, struct.pack("=i", status))
        except OSError:
            pass  # nobody watches for it any more
        finally:
            os.close(self._ended_write)
