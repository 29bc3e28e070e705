"""The ffmpeg command of `apply`: INPUT read, decoded and timed by ffmpeg,
its video through the `orvane` frei0r filter (orvane.so, which runs the
plug-in in a frame worker under Wine), encoded or written as OUTPUT with
INPUT's sound. ffmpeg keeps everything it keeps on its own: timestamps,
rotation (the picture is turned upright), interlacing, colour tags, the
streams it picks. What is added:

- the conversions to and from the filter's RGB, with one colour matrix both
  ways: INPUT's own, or for untagged video the one players assume (BT.709
  from 720 lines up, BT.601 below, as the platform's decoders use too), so
  colours come back as they went in; the matrix used is tagged. ffmpeg on
  its own converts back with BT.601 whatever it decoded with, and drops the
  matrix tag;
- OUTPUT's pixel format: INPUT's (10-bit, 4:4:4 stay so); RGB video becomes
  4:2:0 (4:4:4 for odd sizes) in encoded files; .avi and `-` get RGB24;
- the sound rules of containers.py.

Options after `--` are ffmpeg's output options, as on its own command line,
and come after ours, so they win; a `-vf` of theirs runs after the effect,
on its result, and a `-pix_fmt` is the format converted back to.

ffmpeg hands a frei0r filter each frame's rows at its own stride, which is
the row's width only when that is a multiple of its alignment (the width of
its vectors: at most 64 bytes, with AVX-512); frei0r takes rows as packed.
Frames of other widths are padded on the right to a multiple of 16 pixels
(64 bytes of BGRA, packed at every alignment ffmpeg uses) for the filter
and cut back after it, and the filter is told the picture's real width
(its `width` parameter): the plug-in sees exactly INPUT's frame, and the
padding passes it by.
"""
from . import containers
from .media_probe import url

FILTER_NAME = "orvane"  # orvane.so, found through FREI0R_PATH
FILTER_PIXEL_FORMAT = "bgra"  # the colour model orvane.so takes (BGRA8888)

# INPUT's matrix tag (ffprobe's name) -> the name the scale filter takes.
_SCALE_MATRIX = {
    "bt709": "bt709",
    "smpte170m": "smpte170m",
    "bt470bg": "bt470",
    "fcc": "fcc",
    "smpte240m": "smpte240m",
    "bt2020nc": "bt2020",
    "bt2020c": "bt2020",
}
_INTERLACED = ("tt", "bb", "tb", "bt")
_RGB_PREFIXES = ("rgb", "bgr", "gbr", "argb", "abgr", "0rgb", "0bgr", "gray", "pal", "mono", "ya")


def is_rgb(pixel_format):
    return pixel_format.startswith(_RGB_PREFIXES)


class Colour:
    """How INPUT's YUV becomes RGB and back: the scale filter's matrix, the
    matrix tag that says so, and the range."""

    def __init__(self, video):
        tagged = _SCALE_MATRIX.get(video.color_space or "")
        if tagged:
            self.matrix, self.tag = tagged, video.color_space
        elif video.height >= 720:
            self.matrix, self.tag = "bt709", "bt709"
        else:
            self.matrix, self.tag = "bt601", "smpte170m"
        full = video.color_range == "pc" or (video.color_range is None and video.pixel_format.startswith("yuvj"))
        self.range = "pc" if full else "tv"


SLIDERS = 8  # orvane.so's parameters 2 to 9; 0 leaves them alone
ROW_PIXELS = 16  # 64 bytes of BGRA: a row of that many pixels needs no padding of ffmpeg's


def effect_filter(plugin, params, width):
    """The filter that runs the plug-in on frames `width` pixels wide:
    frei0r's `orvane` with its parameters by position, the plug-in file and
    the --param settings ("NAME=VALUE;..."), and where video_filters pads the
    frames, the picture's real width."""
    values = [plugin, ";".join(params)]
    if padded_width(width) != width:
        values += ["0"] * SLIDERS + [str(width)]
    return frei0r_filter(FILTER_NAME, values)


def frei0r_filter(name, values):
    """frei0r's filter `name` with its parameters `values` by position, each
    reaching it exactly as given: escaped once for each of the readers
    ffmpeg passes it through (frei0r's '|'-separated list, then the filter's
    options and the filter graph, as any option value)."""
    listed = "|".join(_escape(value) for value in values)
    return f"frei0r=filter_name={name}:filter_params={option_value(listed)}"


def option_value(text):
    """text as the value of one option of a filter in a -vf chain."""
    return _escape(_escape(text))


def padded_width(width):
    """The width INPUT's frames have in the filter: ffmpeg's rows are packed there."""
    return -width // ROW_PIXELS * -ROW_PIXELS


def video_filters(video, effect, user_filters, target):
    """The -vf chain: into the filter's RGB, the effect, out into target (a
    pixel format), then the user's filters."""
    colour = Colour(video)
    interlaced = ":interl=1" if video.field_order in _INTERLACED else ""
    if is_rgb(video.pixel_format):
        chain = [f"format={FILTER_PIXEL_FORMAT}"]
    else:
        chain = [f"scale=in_color_matrix={colour.matrix}:in_range={colour.range}{interlaced},"
                 f"format={FILTER_PIXEL_FORMAT}"]
    padded = padded_width(video.width)
    if padded != video.width:
        chain.append(f"pad=w={padded}:h=ih:x=0:y=0:color=black")
    chain.append(effect)
    if padded != video.width:
        chain.append(f"crop=w={video.width}:h=ih:x=0:y=0")
    if is_rgb(target):
        chain.append(f"format={target}")
    else:
        back_range = colour.range if not is_rgb(video.pixel_format) else "tv"
        chain.append(f"scale=out_color_matrix={colour.matrix}:out_range={back_range}{interlaced},format={target},"
                     f"setparams=colorspace={colour.tag}:range={back_range}")
    return ",".join(chain + ([user_filters] if user_filters else []))


def target_format(video, container, user_format):
    if user_format:
        return user_format
    if container.rgb:
        return "bgr24"
    if not is_rgb(video.pixel_format):
        # yuvj* is yuv* in full range, which the range tag says.
        return "yuv" + video.pixel_format[4:] if video.pixel_format.startswith("yuvj") else video.pixel_format
    return "yuv420p" if video.width % 2 == 0 and video.height % 2 == 0 else "yuv444p"


class Command:
    """ffmpeg's arguments for one apply, and what they decided."""

    def __init__(self, ffmpeg, media, input_path, output_target, output_name, effect, user_options, verbose,
                 progress_fd):
        """media: INPUT's Media; output_target: the file ffmpeg writes ("-"
        for standard output); output_name: OUTPUT as given (it decides the
        container)."""
        self.container = containers.for_output(output_name)
        options = list(user_options)
        user_filters = _take(options, ("-vf", "-filter:v"))
        user_format = _last(options, ("-pix_fmt",))
        self.sound = containers.SoundPlan(self.container, media.audio_codecs, options)
        self.args = [ffmpeg, "-hide_banner", "-nostdin", "-loglevel", "info" if verbose else "error", "-nostats",
                     "-progress", f"pipe:{progress_fd}", "-stats_period", "0.5", "-i", url(input_path)]
        target = target_format(media.video, self.container, user_format)
        self.args += ["-vf", video_filters(media.video, effect, user_filters, target)]
        self.args += self.container.video_options + self.sound.options
        if output_target == "-":
            # Every decoded frame once: the frames have no times to keep.
            self.args += ["-fps_mode", "passthrough"]
        self.args += options
        self.args += ["-f", self.container.muxer] if self.container.muxer else []
        self.args += ["-y", url(output_target) if output_target != "-" else "pipe:1"]


def _escape(text):
    # A backslash before anything but a plain name character is read as that
    # character by each of ffmpeg's readers (av_get_token), whatever it is.
    return "".join(c if c.isascii() and (c.isalnum() or c in "_./-") else "\\" + c for c in text)


def _take(options, names):
    """The value of the last of the options `names`, taken out of options."""
    value = None
    index = 0
    while index + 1 < len(options):
        if options[index] in names:
            value = options[index + 1]
            del options[index:index + 2]
        else:
            index += 1
    return value


def _last(options, names):
    values = [options[index + 1] for index in range(len(options) - 1) if options[index] in names]
    return values[-1] if values else None
