"""INPUT as ffprobe sees it: its first video stream as ffmpeg delivers it
(the size after the rotation ffmpeg applies, the rate, the frame count,
the pixel format and the colour tags) and its sound. One ffprobe run; a
second counts the frames where the container does not say.
"""
import json
import os
import subprocess
from fractions import Fraction


class ProbeFailed(Exception):
    """ffprobe cannot read the file, or finds no video in it; str() says why."""


class Video:
    def __init__(self, stream, side_data):
        self.codec = stream.get("codec_name", "")
        self.coded_width = int(stream.get("width") or 0)
        self.coded_height = int(stream.get("height") or 0)
        self.rotation = _rotation(stream, side_data)
        turned = self.rotation % 180 == 90
        # What ffmpeg hands on: it turns the picture upright by default.
        self.width = self.coded_height if turned else self.coded_width
        self.height = self.coded_width if turned else self.coded_height
        self.frame_rate = _rate(stream.get("avg_frame_rate")) or _rate(stream.get("r_frame_rate"))
        self.constant_rate = _rate(stream.get("avg_frame_rate")) == _rate(stream.get("r_frame_rate"))
        frames = stream.get("nb_frames")
        self.frames = int(frames) if frames and frames.isdigit() and int(frames) > 0 else None
        self.duration = _seconds(stream.get("duration"))
        self.pixel_format = stream.get("pix_fmt", "")
        self.color_space = _tag(stream.get("color_space"))
        self.color_range = _tag(stream.get("color_range"))
        self.color_primaries = _tag(stream.get("color_primaries"))
        self.color_transfer = _tag(stream.get("color_transfer"))
        self.field_order = _tag(stream.get("field_order"))

    def frame_rate_text(self):
        rate = self.frame_rate
        if rate is None:
            return "unknown"
        return f"{rate.numerator}/{rate.denominator}"

    def estimated_frames(self, start=0.0, length=None):
        """The frames from start (seconds) for length seconds (None: to the
        end): counted where known, else from the duration and the rate."""
        if self.frames is not None and not start and length is None:
            return self.frames
        if self.frame_rate is None or self.duration is None:
            return self.frames if not start and length is None else None
        span = max(0.0, self.duration - start)
        if length is not None:
            span = min(span, length)
        estimate = round(span * self.frame_rate)
        return min(estimate, self.frames) if self.frames is not None else estimate


class Media:
    def __init__(self, video, audio_codecs, duration):
        self.video = video
        self.audio_codecs = audio_codecs  # every audio stream's codec, in order
        self.duration = duration


def url(path):
    """How ffmpeg and ffprobe are to open a path: the file itself, never a
    protocol or device its name may look like ("http:...", "concat:...")."""
    return "pipe:0" if path == "-" else "file:" + os.path.abspath(path)


def probe(ffprobe, path, count_frames=False, head=None):
    """The Media of the file at path; with count_frames, an exact frame
    count also where the container has none. For path - (standard input),
    head: the bytes read from it so far, which ffprobe reads instead."""
    # Standard input can be read once only: counted in the same run.
    counting_now = count_frames and path == "-" and head is None
    result = _run([ffprobe, "-v", "error", "-show_streams", "-show_format"] + (["-count_packets"] if counting_now else [])
                  + ["-of", "json", url(path)], head)
    if result.returncode != 0:
        raise ProbeFailed(_last_line(result.stderr) or f"ffprobe exit code {result.returncode}")
    try:
        answer = json.loads(result.stdout.decode("utf-8", "replace"))
    except ValueError:
        raise ProbeFailed("ffprobe gave no answer") from None
    streams = answer.get("streams", [])
    video_streams = [stream for stream in streams if stream.get("codec_type") == "video"
                     and not stream.get("disposition", {}).get("attached_pic")]
    if not video_streams:
        raise ProbeFailed("it holds no video stream")
    video = Video(video_streams[0], video_streams[0].get("side_data_list", []))
    if video.width <= 0 or video.height <= 0:
        raise ProbeFailed("its video stream has no frame size")
    if count_frames and video.frames is None:
        if counting_now:
            counted = str(video_streams[0].get("nb_read_packets", ""))
            video.frames = int(counted) if counted.isdigit() else None
        else:
            video.frames = count_packets(ffprobe, path, str(video_streams[0].get("index", 0)))
    audio = [stream.get("codec_name", "unknown") for stream in streams if stream.get("codec_type") == "audio"]
    duration = _seconds(answer.get("format", {}).get("duration"))
    if video.duration is None:
        video.duration = duration  # Matroska keeps only the file's
    return Media(video, audio, duration)


def count_packets(ffprobe, path, index):
    """The packets of stream index (a frame each, for the video codecs in
    use), by demuxing the whole file; None when ffprobe cannot say."""
    return _packets(_streams(_run([ffprobe, "-v", "error", "-select_streams", index, "-count_packets",
                                   "-show_entries", "stream=nb_read_packets", "-of", "json", url(path)])))


def read_back(ffprobe, path, signals):
    """What a written file holds, in one reading: the packets of its first
    video stream (None when ffprobe cannot say) and its audio codecs.
    ffprobe runs under signals (a ForwardedSignals), which can end it."""
    streams = _streams(signals.run([ffprobe, "-v", "error", "-count_packets", "-show_entries",
                                    "stream=codec_type,codec_name,nb_read_packets", "-of", "json", url(path)]))
    video = [stream for stream in streams if stream.get("codec_type") == "video"]
    audio = [stream.get("codec_name", "unknown") for stream in streams if stream.get("codec_type") == "audio"]
    return _packets(video), audio


def _streams(result):
    """The streams of a finished ffprobe's JSON answer; [] when it failed."""
    if result.returncode != 0:
        return []
    try:
        return json.loads(result.stdout.decode("utf-8", "replace")).get("streams", [])
    except ValueError:
        return []


def _packets(streams):
    counted = str(streams[0].get("nb_read_packets", "")) if streams else ""
    return int(counted) if counted.isdigit() else None


def _run(command, data=None):
    if data is not None:
        return subprocess.run(command, input=data, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return subprocess.run(command, stdin=None if "pipe:0" in command else subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE)


def _rotation(stream, side_data):
    for data in side_data:
        if "rotation" in data:
            return int(round(float(data["rotation"]))) % 360
    rotate = stream.get("tags", {}).get("rotate")
    return int(rotate) % 360 if rotate and rotate.lstrip("-").isdigit() else 0


def _rate(text):
    try:
        rate = Fraction(text)
    except (TypeError, ValueError, ZeroDivisionError):
        return None
    return rate if rate > 0 else None


def _seconds(text):
    try:
        value = float(text)
    except (TypeError, ValueError):
        return None
    return value if value >= 0 else None


def _tag(text):
    return None if text in (None, "", "unknown", "unspecified", "reserved") else text


def _last_line(data):
    lines = [line.strip() for line in data.decode("utf-8", "replace").splitlines() if line.strip()]
    return lines[-1] if lines else ""
