"""`apply` with ffmpeg reading INPUT (the default): ffmpeg_command.py's
command, run with the safety orvane.exe has:

- INPUT, the plug-in and OUTPUT are checked before anything starts, with
  orvane.exe's exit codes and words;
- ffmpeg writes OUTPUT's temporary file (output_file.py), which becomes
  OUTPUT only when ffmpeg ended well, the filter reported every instance's
  end with at least the frames ffmpeg wrote, the file read back holds them
  (and the sound, where INPUT had some), and no signal came. Anything else
  removes it;
- the filter's status channel (ORVANE_STATUS) says what happened in the
  frame worker: a failure there (the plug-in crashed, did not answer, did
  not load) stops ffmpeg at once and ends the run with that failure's line
  and exit code;
- progress from ffmpeg's -progress, a time limit without progress,
  Ctrl-C / SIGTERM / SIGHUP passed on (a second one ends ffmpeg at once,
  and its workers with it), at any moment of the run, the read-back
  included: a signal wins over any other outcome.

The checks that cost nothing come first; then the frame worker is started
(handed_worker.py), so that its Wine start overlaps ffprobe's and ffmpeg's
reading of INPUT.
"""
import contextlib
import os
import re
import selectors
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

from . import exit_codes, handed_worker, media_probe, plugin_lookup, status_records, wine_prefix, worker_command
from .apply_options import parse_apply, usage_error
from .exit_codes import Failure, Interrupted
from .ffmpeg_command import Command, effect_filter
from .ffmpeg_time import output_window
from .layout import Missing
from .output_file import OutputFile
from .progress import Progress
from .signals import end_with_parent

_POLL_SECONDS = 0.25
# After an interrupt, before ffmpeg is ended outright: OUTPUT is not kept, so
# there is nothing to wait for but a clean end of its workers.
_GRACE_SECONDS = 1.0
# ffmpeg itself stuck: given up on this long after --timeout, so a stuck
# plug-in is reported by the filter, which names it.
_WATCHDOG_MARGIN = 5.0
# For the frame worker once ffmpeg has ended: it ends with the instance, or
# with ffmpeg's end of its input; one that does not is stuck in its plug-in.
_WORKER_GRACE_SECONDS = 2.0


def ffmpeg_programs():
    """(ffmpeg, ffprobe); Missing when ffmpeg is not installed."""
    ffmpeg, ffprobe = shutil.which("ffmpeg"), shutil.which("ffprobe")
    if ffmpeg is None or ffprobe is None:
        raise Missing("ffmpeg is not installed: on Debian, as root, apt-get install ffmpeg")
    return ffmpeg, ffprobe


def check_input(given):
    """Failure (exit 3) unless INPUT is a file that can be read, or - (standard input, not a terminal)."""
    if given == "-":
        if os.isatty(sys.stdin.fileno()):
            raise usage_error("INPUT - reads standard input, which is a terminal here; pipe a video into it")
        return
    if not os.path.exists(given):
        raise Failure(exit_codes.INPUT_UNREADABLE, f"INPUT {given} does not exist")
    if os.path.isdir(given):
        raise Failure(exit_codes.INPUT_UNREADABLE, f"INPUT {given} is a folder")
    try:
        with open(given, "rb"):
            pass
    except OSError as error:
        raise Failure(exit_codes.INPUT_UNREADABLE, f"cannot read INPUT {given}: {error.strerror}") from None


def probe_input(ffprobe, given, count_frames=False, head=None):
    """INPUT's Media; Failure (exit 4) when ffmpeg finds no video in it."""
    try:
        return media_probe.probe(ffprobe, given, count_frames, head)
    except media_probe.ProbeFailed as reason:
        raise Failure(exit_codes.INPUT_NOT_VIDEO, f"INPUT {given} holds no video ffmpeg can read ({reason}); "
                      "--decode platform tries the platform's decoders") from None


class FfmpegApply:
    def __init__(self, line, layout, environ, signals, worker_environment):
        """worker_environment(environ, prefix, paths, sound): the environment
        Windows programs run in (main.py's)."""
        self.line = line
        self.layout = layout
        self.environ = environ
        self.signals = signals
        self.worker_environment = worker_environment
        self.options = parse_apply(line)
        self.to_stdout = self.options.output == "-"
        self.worker = None
        self._ffmpeg_started = False

    def run(self):
        try:
            return self._apply()
        except Interrupted:
            raise
        except (Failure, wine_prefix.PrefixFailed):
            # A Ctrl-C at the terminal also reaches the programs run so far
            # (ffprobe, Wine making its prefix), which then fail: the signal is what happened.
            if self.signals.received is not None:
                raise self._interrupted() from None
            raise

    def _apply(self):
        options = self.options
        ffmpeg, ffprobe = ffmpeg_programs()
        check_input(options.input)
        plugin, tree = plugin_lookup.resolve(options.plugin, self.layout, self.environ)
        self.layout.require_exe(tree)
        self.layout.require_exe(tree, worker_command.WORKER)
        filter_folder = self.layout.require_frei0r_plugin()
        if self.to_stdout and os.isatty(sys.stdout.fileno()):
            raise usage_error("OUTPUT - writes raw frames to standard output, which is a terminal here; pipe it "
                              "into a program, or give an OUTPUT file")
        output = None if self.to_stdout else OutputFile(options.output, options.force)
        try:
            # A prefix still to be made waits until INPUT is known to be video.
            if wine_prefix.is_ready(self.environ):
                self._start_worker(plugin, tree, wine_prefix.prefix_path(self.environ))
            # Standard input is looked at from its first bytes, which ffmpeg then gets first.
            self.head = _read_head() if options.input == "-" else None
            media = probe_input(ffprobe, options.input, head=self.head)
            prefix = wine_prefix.ensure(self.environ)
            if self.worker is None:
                self._start_worker(plugin, tree, prefix)
            return self._write(ffmpeg, ffprobe, media, plugin, filter_folder, output)
        finally:
            if self.worker is not None:
                self.worker.stop(_WORKER_GRACE_SECONDS if self._ffmpeg_started else 0)

    def _start_worker(self, plugin, tree, prefix):
        self.worker = handed_worker.start(plugin, tree, self.layout, prefix, self.environ, self.worker_environment,
                                          self.line.verbose)

    def _write(self, ffmpeg, ffprobe, media, plugin, filter_folder, output):
        options = self.options
        private = tempfile.mkdtemp(prefix="orvane-")  # mode 700: the status file is ours alone
        try:
            with output.temporary_file(create=True) if output else contextlib.nullcontext():
                outcome, progress, sound = self._make(ffmpeg, ffprobe, media, plugin, filter_folder, private, output)
                if output:
                    output.commit(self._raise_if_interrupted)
        finally:
            shutil.rmtree(private, ignore_errors=True)
        note = None if output is None else sound.describe(outcome.audio)
        progress.finish(outcome.frames, "standard output" if output is None else options.output, note)
        return exit_codes.SUCCESS

    def _make(self, ffmpeg, ffprobe, media, plugin, filter_folder, private, output):
        """Runs ffmpeg into output's temporary file (output None: standard
        output) and judges the run: (its _Outcome, its Progress, its Sound)."""
        options = self.options
        status_path = os.path.join(private, "status")
        progress_read, progress_write = os.pipe()
        command = Command(ffmpeg, media, options.input, output.temporary if output else "-", options.output,
                          effect_filter(plugin, options.params, media.video.width), options.ffmpeg_options,
                          self.line.verbose, progress_write)
        # The filter's own time limit for each answer of the worker is --timeout.
        env = dict(self.environ, ORVANE_STATUS=status_path,
                   ORVANE_FRONT=_front_end_launcher(private, self.layout.front_end),
                   ORVANE_TIMEOUT=str(options.timeout), FREI0R_PATH=_frei0r_path(filter_folder, self.environ))
        start, length, frames_cap = output_window(options.ffmpeg_options)
        total = media.video.estimated_frames(start, length)
        if frames_cap is not None:
            total = frames_cap if total is None else min(total, frames_cap)
        progress = Progress(options.quiet, total, sys.stderr.buffer,
                            sys.stderr.buffer if self.to_stdout else sys.stdout.buffer)
        outcome = self._run(command, env, progress_read, progress_write, status_path, progress)
        self._judge(outcome, ffprobe, output, command)
        return outcome, progress, command.sound

    def _not_written(self, what):
        return f"{what}; OUTPUT {self.options.output} was not written" if not self.to_stdout else what

    def _run(self, command, env, progress_read, progress_write, status_path, progress):
        outcome = _Outcome()
        log = tempfile.TemporaryFile()
        status = _NewRecords(status_path)
        handed, variables = self.worker.handover() if self.worker is not None else ((), {})
        try:
            process = subprocess.Popen(
                command.args, env=dict(env, **variables), pass_fds=(progress_write, *handed),
                stdin=subprocess.PIPE if self.head is not None else subprocess.DEVNULL,
                stdout=None if self.to_stdout else subprocess.DEVNULL,
                stderr=None if self.line.verbose else log, start_new_session=True, preexec_fn=end_with_parent)
            self._ffmpeg_started = True
        finally:
            os.close(progress_write)
            if self.worker is not None:
                self.worker.handed()
        self.signals.add(process.pid)
        if self.head is not None:
            threading.Thread(target=_feed, args=(self.head, process.stdin), daemon=True).start()
        try:
            self._watch(process, progress_read, status, progress, outcome)
            code = process.wait()
            outcome.code = 128 - code if code < 0 else code  # as a shell reports a signal
            outcome.signal = -code if code < 0 else None
        finally:
            self.signals.remove(process.pid)
            if process.poll() is None:
                process.kill()
                process.wait()
            os.close(progress_read)
        outcome.add_records(status.read())
        log.seek(0)
        outcome.log = log.read().decode("utf-8", "replace")
        log.close()
        return outcome

    def _watch(self, process, progress_read, status, progress, outcome):
        # The end of the run is ffmpeg's end, not the pipe's: the worker's
        # Wine processes may hold a copy of it open for a while after.
        os.set_blocking(progress_read, False)
        selector = selectors.DefaultSelector()
        selector.register(progress_read, selectors.EVENT_READ)
        pending = b""
        block = {}
        last_change = time.monotonic()
        stopping_since = None
        try:
            while True:
                ended = process.poll() is not None
                events = selector.select(0 if ended else _POLL_SECONDS)
                if ended and not events:
                    break
                data = _read_ready(progress_read) if events else None
                if data == b"":
                    break
                if data:
                    pending += data
                    *lines, pending = pending.split(b"\n")
                    for text in lines:
                        key, _, value = text.decode("ascii", "replace").strip().partition("=")
                        block[key] = value
                        if key == "progress":
                            if outcome.take_progress(block):
                                last_change = time.monotonic()
                            progress.update(outcome.frames)
                            block = {}
                records = status.read()
                if records:
                    last_change = time.monotonic()
                    outcome.add_records(records)
                now = time.monotonic()
                if stopping_since is None:
                    if outcome.failure is not None:
                        stopping_since = now
                    elif self.options.timeout and now - last_change > self.options.timeout + _WATCHDOG_MARGIN:
                        outcome.timed_out = True
                        stopping_since = now
                    elif self.signals.received is not None:
                        stopping_since = now  # ForwardedSignals has interrupted ffmpeg
                    if stopping_since is not None and self.signals.received is None:
                        _send(process.pid, signal.SIGINT)
                elif now - stopping_since > _GRACE_SECONDS:
                    outcome.killed = True
                    _send(process.pid, signal.SIGKILL)
        finally:
            selector.close()

    def _judge(self, outcome, ffprobe, output, command):
        """Raises the Failure the run ended in, if any."""
        options = self.options
        self._raise_if_interrupted()
        if outcome.failure is not None:
            raise outcome.failure
        if outcome.timed_out:
            raise Failure(exit_codes.NO_ANSWER, self._not_written(
                f"nothing happened for {options.timeout} s (--timeout)"))
        signalled = outcome.ended_by_signal()
        if signalled is not None:
            raise Failure(exit_codes.for_signal(signalled), self._not_written(
                exit_codes.how_it_ended("ffmpeg", exit_codes.for_signal(signalled))))
        if outcome.code != 0:
            said = _last_line(outcome.log) or f"exit code {outcome.code}"
            if output is not None:
                said = said.replace(output.temporary, options.output)
            if self.to_stdout and "Broken pipe" in said:
                raise Failure(exit_codes.OUTPUT_UNWRITABLE, f"standard output was closed after {outcome.frames} frames")
            full = "No space left on device" in said or "Disk quota exceeded" in said
            raise Failure(exit_codes.OUTPUT_UNWRITABLE if full else exit_codes.ENCODER_FAILED,
                          f"ffmpeg could not write OUTPUT {options.output}: {said}")
        if outcome.frames == 0:
            raise Failure(exit_codes.INPUT_NOT_VIDEO, self._not_written(f"INPUT {options.input} gave no frames"))
        # Every frame ffmpeg took from the filter went through the effect.
        if not outcome.ended:
            raise Failure(exit_codes.FAILED, self._not_written("the frame worker did not report its end"))
        through_filter = outcome.frames - outcome.duplicated + outcome.dropped
        if outcome.processed < through_filter:
            raise Failure(exit_codes.FAILED, self._not_written(
                f"only {outcome.processed} of {through_filter} frames went through the effect"))
        if output is None:
            return
        held, outcome.audio = media_probe.read_back(ffprobe, output.temporary, self.signals)
        # A Ctrl-C at the terminal ends ffprobe too: the signal, not what ffprobe could not read.
        self._raise_if_interrupted()
        output.check_frames(held, outcome.frames)
        if command.sound.expected() and not outcome.audio:
            raise Failure(exit_codes.OUTPUT_UNWRITABLE,
                          f"OUTPUT {options.output} lost INPUT's sound while encoding; not written")

    def _raise_if_interrupted(self):
        if self.signals.received is not None:
            raise self._interrupted()

    def _interrupted(self):
        return Interrupted(exit_codes.for_signal(self.signals.received), self._not_written(self.signals.words()))


class _Outcome:
    """What a run of ffmpeg came to."""

    def __init__(self):
        self.code = None
        self.log = ""
        self.frames = 0  # written by ffmpeg
        self.duplicated = 0
        self.dropped = 0
        self.timed_out = False
        self.audio = []  # the audio codecs OUTPUT holds, once read back
        self.failure = None  # the first failure record
        self.signal = None  # the signal that ended ffmpeg, if one did
        self.killed = False  # by the front end, which gave up waiting for its end
        self._instances = {}  # instance -> processed frames, once it ended; None before

    def take_progress(self, block):
        """Takes one -progress block; whether anything moved."""
        before = (self.frames, self._out_time)
        self.frames = _number(block.get("frame"), self.frames)
        self.duplicated = _number(block.get("dup_frames"), self.duplicated)
        self.dropped = _number(block.get("drop_frames"), self.dropped)
        self._out_time = block.get("out_time_us", self._out_time)
        return (self.frames, self._out_time) != before

    _out_time = None

    def add_records(self, records):
        for record in records:
            instance = (record.pid, record.instance)
            if record.record == "failed" and self.failure is None:
                self.failure = Failure(record.get("exit", exit_codes.FAILED), _as_user_wrote(record.get("message", "")))
            elif record.record == "up":
                self._instances.setdefault(instance, None)
            elif record.record == "end":
                self._instances[instance] = record.get("frames", 0)

    def ended_by_signal(self):
        """The signal that ended ffmpeg from outside, or None: the one that
        killed it, or the one it said it ended on (it exits 255 then)."""
        if self.signal is not None:
            return None if self.killed else self.signal
        said = _ENDED_ON_SIGNAL.search(self.log) if self.code else None
        return int(said.group(1)) if said else None

    @property
    def ended(self):
        return bool(self._instances) and all(frames is not None for frames in self._instances.values())

    @property
    def processed(self):
        return sum(frames or 0 for frames in self._instances.values())


_ENDED_ON_SIGNAL = re.compile(r"received signal (\d+)")  # ffmpeg's "Exiting normally, received signal 15."


def _as_user_wrote(message):
    """The filter's message in the words of apply's options: its time limit
    is --timeout, its params items are each a --param as given."""
    message = message.replace("ORVANE_TIMEOUT=SECONDS", "--timeout SECONDS")
    for said, written in (("params '", "--param '"), ("params, parameter ", "--param ")):
        if message.startswith(said):
            return written + message[len(said):]
    return message

_HEAD_BYTES = 8 << 20  # of standard input, for ffprobe: enough for the headers of any stream


def _read_head():
    chunks, size = [], 0
    while size < _HEAD_BYTES:
        data = os.read(sys.stdin.fileno(), min(1 << 20, _HEAD_BYTES - size))
        if not data:
            break
        chunks.append(data)
        size += len(data)
    return b"".join(chunks)


def _feed(head, pipe):
    """ffmpeg's standard input: the bytes read already, then the rest of ours."""
    try:
        pipe.write(head)
        while True:
            data = os.read(sys.stdin.fileno(), 1 << 20)
            if not data:
                break
            pipe.write(data)
    except (BrokenPipeError, ValueError, OSError):
        pass  # ffmpeg has ended: its own outcome says why
    finally:
        try:
            pipe.close()
        except OSError:
            pass


class _NewRecords:
    """The status channel's records as they come: each read gives those
    appended since the last."""

    def __init__(self, path):
        self._path = path
        self._seen = 0

    def read(self):
        records = status_records.read(self._path)
        new, self._seen = records[self._seen:], len(records)
        return new


def _read_ready(descriptor):
    """What a descriptor that selected ready holds: b"" at its end, None when nothing came after all."""
    try:
        return os.read(descriptor, 65536)
    except BlockingIOError:
        return None


def _number(text, default):
    return int(text) if text and text.isdigit() else default


def _send(pid, number):
    try:
        os.kill(pid, number)
    except ProcessLookupError:
        pass


def _front_end_launcher(folder, front_end):
    """What the filter starts its workers through: this front end on this
    Python, without looking for python3 again on PATH (behind a version
    manager's shims that costs a tenth of a second a worker)."""
    launcher = os.path.join(folder, "orvane")
    with open(launcher, "w") as script:
        script.write(f"#!/bin/sh\nexec {shlex.quote(sys.executable)} {shlex.quote(front_end)} \"$@\"\n")
    os.chmod(launcher, 0o700)
    return launcher


def _frei0r_path(folder, environ):
    # Ours first; then what ffmpeg would search without FREI0R_PATH, so a
    # user's own frei0r filters in -vf are still found.
    rest = environ.get("FREI0R_PATH") or ":".join([
        os.path.join(os.path.expanduser("~"), ".frei0r-1", "lib"), "/usr/local/lib/frei0r-1", "/usr/lib/frei0r-1"])
    return f"{folder}:{rest}"


def _last_line(text):
    lines = [line.strip() for line in text.splitlines() if line.strip()]
    return lines[-1] if lines else ""

