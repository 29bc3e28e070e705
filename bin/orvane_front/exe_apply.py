"""`apply --decode platform`: orvane.exe reads INPUT with the platform's
decoders under Wine and writes the frames; the front end commits them.

orvane.exe writes OUTPUT's temporary file (output_file.py) and, as its very
last step, a completion record in the front end's private folder
(`--completion-record`): `status=complete` and `frames=N`, the run's only
statement of success. No exit code proves success: a plug-in's
ExitProcess(0) is caught by orvane.exe, but a Wine ended under it
(`wineserver -k`) also gives 0. The temporary file becomes OUTPUT only when
orvane.exe ended with 0, the record says exactly that, its N is the count
of orvane.exe's summary and of the file read back (ffprobe), and no signal
came. For OUTPUT - the bytes received must be N whole frames. orvane.exe's
summary line is shown once that is known.
"""
import contextlib
import os
import re
import shutil
import sys
import tempfile

from . import chatter, exit_codes, media_probe, wine_env, wine_paths
from .apply_options import FORCE
from .exe_run import FrameBytes, TextLines, run
from .exit_codes import Failure, Interrupted
from .ffmpeg_apply import ffmpeg_programs
from .output_file import OutputFile
from .screen import SCREEN
from .windows_line import windows_arguments

RECORD_OPTION = "--completion-record"
_SUMMARY_FRAMES = re.compile(r"(\d+) frames? in ")


class ExeApply:
    def __init__(self, line, exe, env, paths, signals):
        self.line = line
        self.exe = exe
        self.env = env
        self.paths = paths
        self.signals = signals
        files = line.files()
        # A command line orvane.exe refuses (no OUTPUT, say) goes to it as it is: it says what is wrong.
        self.output_given = files[1].text if len(files) == 2 and files[1].text else None
        self.to_stdout = self.output_given == "-"

    def run(self):
        if self.line.has_option(RECORD_OPTION):
            raise Failure(exit_codes.USAGE, f"{RECORD_OPTION} is orvane.exe's: bin/orvane's exit code states "
                          "success (orvane --help shows the usage)")
        if self.to_stdout and os.isatty(sys.stdout.fileno()):
            raise Failure(exit_codes.USAGE, "OUTPUT - writes raw frames to standard output, which is a "
                          "terminal here; pipe it into a program, or give an OUTPUT file")
        output = None
        if self.output_given and not self.to_stdout:
            output = OutputFile(self.output_given, self.line.has_option(*FORCE))
        ffprobe = ffmpeg_programs()[1] if output else None
        private = tempfile.mkdtemp(prefix="orvane-")  # mode 700: the record is ours alone
        try:
            record = os.path.join(private, "completion")
            with output.temporary_file(create=False) if output else contextlib.nullcontext():
                return self._run(output, record, ffprobe)
        finally:
            shutil.rmtree(private, ignore_errors=True)

    def _run(self, output, record, ffprobe):
        try:
            record_windows = wine_paths.to_windows(record)
        except wine_paths.Unrepresentable as reason:
            raise Failure(exit_codes.OUTPUT_UNWRITABLE, f"the completion record {record} cannot be given to "
                          f"Windows: {reason} (TMPDIR)") from None
        self.paths.argument(record_windows, record)
        arguments = windows_arguments(self.line, self.paths, output.temporary if output else None)
        arguments[1:1] = [RECORD_OPTION, record_windows]
        summary = _HeldSummary()
        err = TextLines(sys.stderr.buffer, self.paths, keep_all=self.line.verbose, filter_chatter=True,
                        hold=summary.take if self.to_stdout else None)
        if self.to_stdout:
            def reader_gone():
                err.mute()  # orvane.exe's words for the interrupt it is given are not what happened
                self.signals.interrupt_children()

            out = FrameBytes(sys.stdout.fileno(), on_broken=reader_gone)
        else:
            out = TextLines(sys.stdout.buffer, self.paths, keep_all=True, filter_chatter=False, hold=summary.take)
        code = run(wine_env.command(self.exe, arguments), self.env, out, err, self.signals)
        # orvane.exe says so itself, in the signal's words, unless it was ended before it could.
        spoke = any(message.startswith("orvane: " + self.signals.words()) for message in err.messages)
        self._raise_if_interrupted(output, spoke)
        if self.to_stdout and out.broken:
            raise Failure(exit_codes.OUTPUT_UNWRITABLE, "standard output was closed before the last frame")
        if code != 0 and not all(map(chatter.is_note, err.messages)):
            raise Failure(code, "")  # orvane.exe has said why
        frames = completed_frames(record) if code == 0 else None
        if frames is None:
            # Ended without a word: killed, crashed, or Wine gone under it (which gives 0 or 1).
            if code > 128 or code == exit_codes.WINE_CRASH:
                said = exit_codes.how_it_ended("orvane.exe", code)
            else:
                said = (f"orvane.exe ended with exit code {code} without stating that the run completed (no "
                        "completion record: was Wine ended under it?)")
            raise Failure(code or exit_codes.FAILED, self._not_written(said, output))
        if summary.frames() is not None and summary.frames() != frames:
            raise Failure(exit_codes.FAILED, self._not_written(
                f"orvane.exe stated {frames} frames but its summary says {summary.frames()}", output))
        if output is None:
            self._check_standard_output(out, frames)
        else:
            held = media_probe.read_back(ffprobe, output.temporary, self.signals)[0]
            self._raise_if_interrupted(output)
            output.check_frames(held, frames)
            output.commit(lambda: self._raise_if_interrupted(output))
        if summary.text is not None:
            SCREEN.line(sys.stderr.buffer if self.to_stdout else sys.stdout.buffer, summary.text)
        return exit_codes.SUCCESS

    def _check_standard_output(self, out, frames):
        # The front end does not know the frame size: what came must be N frames of the same whole pixels.
        if frames == 0 or out.count == 0 or out.count % frames or out.count // frames % 3:
            raise Failure(exit_codes.FAILED, f"standard output received {out.count} bytes, which are not the "
                          f"{frames} frames orvane.exe stated")

    def _raise_if_interrupted(self, output, said=False):
        """Interrupted once a signal came; its line unless said already."""
        if self.signals.received is not None:
            raise Interrupted(exit_codes.for_signal(self.signals.received),
                              "" if said else self._not_written(self.signals.words(), output))

    def _not_written(self, what, output):
        return f"{what}; OUTPUT {output.given} was not written" if output else what


class _HeldSummary:
    """orvane.exe's summary line ("100 frames in 2.63 s ..."), held back
    until the run is known to have succeeded."""

    def __init__(self):
        self.text = None

    def take(self, text):
        if not chatter.is_summary_line(text):
            return False
        self.text = text
        return True

    def frames(self):
        said = _SUMMARY_FRAMES.match(self.text) if self.text else None
        return int(said.group(1)) if said else None


def completed_frames(path):
    """N of a completion record that holds exactly `status=complete` and
    `frames=N` (CRLF or LF); None for any other file, or none."""
    try:
        with open(path, "rb") as record:
            text = record.read(4096).decode("ascii")
    except (OSError, UnicodeDecodeError):
        return None
    lines = text.replace("\r\n", "\n").split("\n")
    if len(lines) != 3 or lines[0] != "status=complete" or lines[2] != "":
        return None
    said = re.fullmatch(r"frames=(\d{1,18})", lines[1])
    return int(said.group(1)) if said else None
