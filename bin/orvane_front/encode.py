"""apply with an OUTPUT that ffmpeg encodes (.mp4, .mkv, .mov, .webm):
`orvane.exe info INPUT` gives the frame size and rate, `orvane.exe apply ...
INPUT -` writes the processed frames (raw BGR24, top-down, unpadded) to its
standard output, and the front end hands them straight to the system's
ffmpeg, which muxes them with INPUT's sound: copied when the container takes
the codec, else encoded. No raw file is written anywhere.

OUTPUT appears only complete: ffmpeg writes OUTPUT.orvane-<pid>.tmp.<ext>
beside it, which is renamed to OUTPUT only when orvane.exe and ffmpeg both
succeeded and the file holds every frame orvane.exe delivered; any failure,
Ctrl-C or SIGTERM removes it.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

from . import chatter, exit_codes, info_lines, wine_env
from .exit_codes import Failure
from .exe_run import FrameBytes, TextLines, run
from .screen import SCREEN
from .windows_line import windows_arguments

# OUTPUT extension: ffmpeg's muxer, the audio codecs it takes as they are,
# and the audio encoder for anything else.
_CONTAINERS = {
    ".mp4": ("mp4", {"aac", "mp3", "ac3", "eac3", "alac", "opus", "flac"}, "aac"),
    ".mov": ("mov", {"aac", "mp3", "ac3", "eac3", "alac", "pcm_s16le", "pcm_s16be", "pcm_s24le", "pcm_s24be"},
             "aac"),
    ".mkv": ("matroska", None, "aac"),  # None: Matroska takes every codec
    ".webm": ("webm", {"opus", "vorbis"}, "libopus"),
}
ENCODED_EXTENSIONS = tuple(_CONTAINERS)

_FORCE_OPTIONS = ("--force", "-f", "-y")


def is_encoded(output):
    return os.path.splitext(output)[1].lower() in _CONTAINERS


class Pipeline:
    def __init__(self, line, exe, env, paths, signals):
        self.line = line
        self.exe = exe
        self.env = env
        self.paths = paths
        self.signals = signals
        self.input = line.files()[0].text
        self.output = line.files()[1].text
        self.extension = os.path.splitext(self.output)[1].lower()
        self.quiet = line.has_option("--quiet", "-q")

    def run(self):
        ffmpeg = shutil.which("ffmpeg")
        ffprobe = shutil.which("ffprobe")
        if ffmpeg is None or ffprobe is None:
            raise Failure(exit_codes.ENCODER_FAILED,
                          "OUTPUT %s needs ffmpeg, which is not installed (apt-get install ffmpeg)" % self.output)
        self._check_output()
        # info first: the frame size and rate ffmpeg must be told, and a clear
        # verdict on INPUT before anything is created.
        stream = self._info()
        # ffprobe, not info, decides about the sound: ffmpeg copies what it
        # reads, also where the platform has no decoder for it.
        audio_codecs = _audio_codecs(ffprobe, self.input)

        temporary = self._temporary_path()
        committed = False
        try:
            ffmpeg_command = self._ffmpeg_command(ffmpeg, stream, audio_codecs, temporary)
            started = time.monotonic()
            orvane_arguments = windows_arguments(self.line, self.paths, "-")
            frames, code, messages = self._stream(ffmpeg_command, stream, orvane_arguments)
            if self.signals.received is not None:
                raise Failure(exit_codes.for_signal(self.signals.received),
                              "" if messages else "interrupted; %s was not written" % self.output)
            if code != 0:
                raise Failure(code, "")  # orvane.exe has said why
            self._check_result(ffprobe, temporary, frames, stream, audio_codecs)
            self._commit(temporary)
            committed = True
        finally:
            if not committed:
                _remove(temporary)
        if not self.quiet:
            seconds = time.monotonic() - started
            sound = _sound_note(audio_codecs, self._audio_plan(audio_codecs))
            SCREEN.line(sys.stdout.buffer, "%d frames in %.2f s (%.1f fps) -> %s (%s)" % (
                frames, seconds, frames / seconds if seconds > 0 else 0.0, self.output, sound))
        return exit_codes.SUCCESS

    # OUTPUT: the same checks and words as orvane.exe's own OUTPUT file.
    def _check_output(self):
        path = os.path.abspath(self.output)
        if os.path.isdir(path):
            raise Failure(exit_codes.OUTPUT_UNWRITABLE, "OUTPUT %s is a folder" % self.output)
        if os.path.lexists(path) and not self.line.has_option(*_FORCE_OPTIONS):
            raise Failure(exit_codes.OUTPUT_EXISTS, "OUTPUT %s exists (--force replaces it)" % self.output)
        folder = os.path.dirname(path)
        if not os.path.isdir(folder):
            raise Failure(exit_codes.OUTPUT_UNWRITABLE,
                          "the folder of OUTPUT, %s, does not exist" % (os.path.dirname(self.output) or folder))

    def _temporary_path(self):
        path = os.path.abspath(self.output)
        stem = "%s.orvane-%d" % (path, os.getpid())
        attempt = 0
        while True:
            candidate = "%s%s.tmp%s" % (stem, "-%d" % attempt if attempt else "", self.extension)
            try:
                os.close(os.open(candidate, os.O_CREAT | os.O_EXCL | os.O_WRONLY, 0o666))
                return candidate
            except FileExistsError:
                attempt += 1
            except OSError as error:
                raise Failure(exit_codes.OUTPUT_UNWRITABLE, "cannot write OUTPUT %s: %s" % (
                    self.output, error.strerror))

    def _info(self):
        info_line = info_lines.command_for(self.line)
        command = wine_env.command(self.exe, windows_arguments(info_line, self.paths))
        captured = info_lines.Collector()
        err = TextLines(sys.stderr.buffer, self.paths, keep_all=self.line.verbose, filter_chatter=True)
        code = run(command, self.env, captured, err, self.signals)
        if self.signals.received is not None:
            raise Failure(exit_codes.for_signal(self.signals.received),
                          "" if err.messages else "interrupted; %s was not written" % self.output)
        if code != 0:
            raise Failure(code, "")
        try:
            return info_lines.parse(captured.text())
        except ValueError as error:
            raise Failure(exit_codes.FAILED, "orvane.exe info gave no usable frame format: %s" % error)

    def _audio_plan(self, audio_codecs):
        """"copy" or the encoder for INPUT's audio in this container; None without audio."""
        if not audio_codecs:
            return None
        _, takes, encoder = _CONTAINERS[self.extension]
        return "copy" if takes is None or all(codec in takes for codec in audio_codecs) else encoder

    def _ffmpeg_command(self, ffmpeg, stream, audio_codecs, temporary):
        muxer = _CONTAINERS[self.extension][0]
        command = [ffmpeg, "-hide_banner", "-nostats", "-loglevel", "info" if self.line.verbose else "error",
                   "-f", "rawvideo", "-pix_fmt", "bgr24", "-video_size", "%dx%d" % (stream.width, stream.height),
                   "-framerate", stream.frame_rate, "-i", "pipe:0"]
        plan = self._audio_plan(audio_codecs)
        if plan:
            command += ["-i", os.path.abspath(self.input), "-map", "0:v:0", "-map", "1:a", "-c:a", plan]
        else:
            command += ["-map", "0:v:0"]
        extras = self.line.extras()
        if "-pix_fmt" not in extras and stream.width % 2 == 0 and stream.height % 2 == 0:
            command += ["-pix_fmt", "yuv420p"]  # what every player decodes; odd sizes keep ffmpeg's choice
        if muxer in ("mp4", "mov"):
            command += ["-movflags", "+faststart"]
        return command + extras + ["-f", muxer, "-y", temporary]

    def _stream(self, ffmpeg_command, stream, orvane_arguments):
        """Runs orvane.exe into ffmpeg; (frames delivered, orvane.exe's exit
        code, orvane's messages). Raises Failure when ffmpeg failed."""
        with tempfile.TemporaryFile() as ffmpeg_log:
            encoder = subprocess.Popen(
                ffmpeg_command, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                stderr=None if self.line.verbose else ffmpeg_log, start_new_session=True,
            )
            self.signals.add(encoder.pid)
            try:
                err = TextLines(sys.stderr.buffer, self.paths, keep_all=self.line.verbose, filter_chatter=True,
                                drop=chatter.is_about_standard_output)

                def encoder_gone():
                    # What orvane.exe says after its reader ended is about the
                    # broken pipe; ffmpeg's reason is the one to show.
                    err.mute()
                    self.signals.interrupt_children()

                frames_out = FrameBytes(encoder.stdin.fileno(), on_broken=encoder_gone)
                command = wine_env.command(self.exe, orvane_arguments)
                code = run(command, self.env, frames_out, err, self.signals)
                encoder.stdin.close()
                encoder_code = encoder.wait()
            finally:
                self.signals.remove(encoder.pid)
                if encoder.poll() is None:
                    encoder.kill()
                    encoder.wait()
            if self.signals.received is None and (encoder_code != 0 or frames_out.broken):
                ffmpeg_log.seek(0)
                reason = _last_line(ffmpeg_log.read().decode("utf-8", "replace")) or "exit code %d" % encoder_code
                raise Failure(exit_codes.ENCODER_FAILED, "ffmpeg could not write OUTPUT %s: %s" % (
                    self.output, reason))
        frame_size = stream.width * stream.height * 3
        if code == 0 and frames_out.count % frame_size:
            raise Failure(exit_codes.FAILED, "orvane.exe ended inside a frame (%d bytes past the last whole one)" % (
                frames_out.count % frame_size))
        return frames_out.count // frame_size, code, err.messages

    def _check_result(self, ffprobe, temporary, frames, stream, audio_codecs):
        # ffmpeg's exit code alone does not prove the file complete (a full
        # disk can end it early with a readable file): count what it holds.
        if frames == 0:
            raise Failure(exit_codes.INPUT_NOT_VIDEO, "INPUT %s gave no frames; %s was not written" % (
                self.input, self.output))
        held = _probe(ffprobe, temporary, "v:0", "stream=nb_read_packets", count=True)
        if held != str(frames):
            raise Failure(exit_codes.OUTPUT_UNWRITABLE, "%s holds %s of %d frames after encoding; not written" % (
                self.output, held or "none", frames))
        sound_dropped = any(option in self.line.extras() for option in ("-an", "-map"))  # the user's choice
        if audio_codecs and not sound_dropped and not _probe(ffprobe, temporary, "a:0", "stream=codec_name"):
            raise Failure(exit_codes.OUTPUT_UNWRITABLE,
                          "%s lost INPUT's sound while encoding; not written" % self.output)

    def _commit(self, temporary):
        path = os.path.abspath(self.output)
        try:
            if self.line.has_option(*_FORCE_OPTIONS):
                os.replace(temporary, path)
            else:
                _move_without_replacing(temporary, path)
        except FileExistsError:
            raise Failure(exit_codes.OUTPUT_EXISTS,
                          "OUTPUT %s appeared while it was being made (--force replaces it)" % self.output)
        except OSError as error:
            raise Failure(exit_codes.OUTPUT_UNWRITABLE, "cannot move the finished file to %s: %s" % (
                self.output, error.strerror))


def _move_without_replacing(source, target):
    # A link fails where a file appeared meanwhile, so nothing is replaced
    # unasked; file systems without links (FAT, some network shares) get a
    # check and a rename.
    try:
        os.link(source, target)
    except FileExistsError:
        raise
    except OSError:
        if os.path.lexists(target):
            raise FileExistsError(target) from None
        os.rename(source, target)
        return
    os.unlink(source)


def _audio_codecs(ffprobe, path):
    names = _probe(ffprobe, path, "a", "stream=codec_name")
    return [name for name in names.splitlines() if name]


def _probe(ffprobe, path, streams, entries, count=False):
    command = [ffprobe, "-v", "error", "-select_streams", streams]
    if count:
        command.append("-count_packets")
    command += ["-show_entries", entries, "-of", "csv=p=0", path]
    result = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return result.stdout.decode("utf-8", "replace").strip() if result.returncode == 0 else ""


def _sound_note(audio_codecs, plan):
    if not audio_codecs:
        return "INPUT has no sound"
    if plan == "copy":
        return "sound copied: %s" % ", ".join(audio_codecs)
    return "sound encoded to %s from %s" % ("opus" if plan == "libopus" else plan, ", ".join(audio_codecs))


def _last_line(text):
    lines = [line.strip() for line in text.splitlines() if line.strip()]
    return lines[-1] if lines else ""


def _remove(path):
    try:
        os.unlink(path)
    except FileNotFoundError:
        pass
