"""What each OUTPUT container gets: ffmpeg's muxer, the video options, the
audio codecs it takes as they are (INPUT's sound is copied when it holds
only such) and the encoder for any other sound. Containers not listed are
ffmpeg's to choose for, by the extension.
"""
import os


class Container:
    def __init__(self, muxer, takes, audio_encoder, video_options=(), rgb=False):
        self.muxer = muxer  # None: ffmpeg guesses it from the extension
        self.takes = takes  # audio codecs copied as they are; None: every one
        self.audio_encoder = audio_encoder  # None: ffmpeg's choice
        self.video_options = list(video_options)
        self.rgb = rgb  # the frames stay RGB24 (uncompressed AVI, raw frames)


_FAST_START = ["-movflags", "+faststart"]  # the index first: players start before the whole file is there
_CONTAINERS = {
    ".mp4": Container("mp4", {"aac", "mp3", "ac3", "eac3", "alac", "opus", "flac"}, "aac", _FAST_START),
    ".mov": Container("mov", {"aac", "mp3", "ac3", "eac3", "alac", "pcm_s16le", "pcm_s16be", "pcm_s24le",
                              "pcm_s24be"}, "aac", _FAST_START),
    ".mkv": Container("matroska", None, "aac"),
    ".webm": Container("webm", {"opus", "vorbis"}, "libopus"),
    # Uncompressed RGB24, as orvane.exe writes it, and its sound beside it.
    ".avi": Container("avi", {"pcm_s16le", "pcm_s24le", "pcm_u8", "mp3", "mp2", "ac3"}, "pcm_s16le",
                      ["-c:v", "rawvideo", "-pix_fmt", "bgr24"], rgb=True),
}
RAW_FRAMES = Container("rawvideo", set(), None, ["-pix_fmt", "bgr24"], rgb=True)  # OUTPUT -: no sound
LISTED = tuple(_CONTAINERS)


def for_output(output):
    if output == "-":
        return RAW_FRAMES
    return _CONTAINERS.get(os.path.splitext(output)[1].lower(), Container(None, set(), None))


_NO_SOUND_OPTIONS = ("-an",)
_SOUND_CODEC_OPTIONS = ("-c:a", "-acodec", "-codec:a", "-c", "-codec")
_MAP_OPTIONS = ("-map",)


class SoundPlan:
    """What happens to INPUT's sound (codecs: every audio stream's), given the user's options."""

    def __init__(self, container, codecs, user_options):
        self.codecs = codecs
        self.options = []
        self.user_decides = any(option in user_options for option in _SOUND_CODEC_OPTIONS)
        self.user_maps = any(option in user_options for option in _MAP_OPTIONS)
        self.dropped = container is RAW_FRAMES or any(option in user_options for option in _NO_SOUND_OPTIONS)
        self.copied = False
        if self.dropped or self.user_decides:
            if container is RAW_FRAMES:
                self.options = ["-an"]
            return
        if not codecs:
            return
        if container.takes is None or all(codec in container.takes for codec in codecs):
            self.options = ["-c:a", "copy"]
            self.copied = True
        elif container.audio_encoder:
            self.options = ["-c:a", container.audio_encoder]

    def expected(self):
        """Whether OUTPUT must hold sound: INPUT had some and nothing the user said drops it."""
        return bool(self.codecs) and not (self.dropped or self.user_decides or self.user_maps)

    def describe(self, output_codecs):
        """The summary's words, given the codecs OUTPUT holds."""
        if self.dropped:
            return "no sound (-an)" if self.codecs else "INPUT has no sound"
        if not output_codecs:
            return "INPUT has no sound" if self.codecs == [] else "no sound"
        held = ", ".join(output_codecs)
        if self.user_decides:
            return f"sound: {held}, as the options after -- say"
        if self.copied:
            return f"sound copied: {held}"
        if self.codecs:
            return f"sound encoded to {held} from {', '.join(self.codecs)}"
        return f"sound: {held}"
