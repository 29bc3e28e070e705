"""The ffmpeg command of apply: which colour matrix and range go into RGB
and back, the pixel format written, what happens to the sound, and the
escaping of the filter's parameters, which ffmpeg itself reads back here."""
import os
import subprocess
import tempfile
import unittest

import support  # noqa: F401
from orvane_front import containers, ffmpeg_command


class FakeVideo:
    def __init__(self, height=240, width=320, pixel_format="yuv420p", color_space=None, color_range=None,
                 field_order=None):
        self.width, self.height, self.pixel_format = width, height, pixel_format
        self.color_space, self.color_range, self.field_order = color_space, color_range, field_order


class ColourTest(unittest.TestCase):
    def test_cases(self):
        cases = [
            # name, video, (scale matrix, matrix tag, range)
            ("sd_untagged", FakeVideo(576), ("bt601", "smpte170m", "tv")),
            ("hd_untagged", FakeVideo(720), ("bt709", "bt709", "tv")),
            ("hd_tagged_bt601", FakeVideo(1080, color_space="smpte170m"), ("smpte170m", "smpte170m", "tv")),
            ("sd_tagged_bt709", FakeVideo(480, color_space="bt709"), ("bt709", "bt709", "tv")),
            ("pal_tag", FakeVideo(576, color_space="bt470bg"), ("bt470", "bt470bg", "tv")),
            ("uhd_bt2020", FakeVideo(2160, color_space="bt2020nc"), ("bt2020", "bt2020nc", "tv")),
            ("unknown_tag_follows_the_size", FakeVideo(1080, color_space="ycgco"), ("bt709", "bt709", "tv")),
            ("full_range_tag", FakeVideo(color_range="pc"), ("bt601", "smpte170m", "pc")),
            ("jpeg_format_is_full_range", FakeVideo(pixel_format="yuvj420p"), ("bt601", "smpte170m", "pc")),
        ]
        for name, video, expected in cases:
            with self.subTest(name):
                colour = ffmpeg_command.Colour(video)
                self.assertEqual(expected, (colour.matrix, colour.tag, colour.range))

    def test_chain(self):
        chain = ffmpeg_command.video_filters(FakeVideo(1080, field_order="tt"), "EFFECT", "hflip", "yuv422p")
        self.assertEqual("scale=in_color_matrix=bt709:in_range=tv:interl=1,format=bgra,EFFECT,"
                         "scale=out_color_matrix=bt709:out_range=tv:interl=1,format=yuv422p,"
                         "setparams=colorspace=bt709:range=tv,hflip", chain)
        # A width ffmpeg pads the rows of goes to the filter padded, and comes back cut
        # (effect_filter tells the filter the real width).
        self.assertEqual("format=bgra,pad=w=336:h=ih:x=0:y=0:color=black,EFFECT,crop=w=321:h=ih:x=0:y=0,format=bgr24",
                         ffmpeg_command.video_filters(FakeVideo(width=321, pixel_format="bgr24"), "EFFECT", None,
                                                      "bgr24"))


class EffectFilterTest(unittest.TestCase):
    def test_padded_widths_carry_the_picture_width_after_the_sliders(self):
        cases = [
            # name, INPUT's width, the filter's parameters by position
            ("packed_rows", 320, ["fx.dll", "Amount=0.5"]),
            ("odd_width", 321, ["fx.dll", "Amount=0.5"] + ["0"] * 8 + ["321"]),
            ("hd_sd_width", 854, ["fx.dll", "Amount=0.5"] + ["0"] * 8 + ["854"]),
        ]
        for name, width, values in cases:
            with self.subTest(name):
                self.assertEqual(ffmpeg_command.frei0r_filter("orvane", values),
                                 ffmpeg_command.effect_filter("fx.dll", ["Amount=0.5"], width))


class TargetFormatTest(unittest.TestCase):
    def test_cases(self):
        mp4, avi = containers.for_output("o.mp4"), containers.for_output("o.avi")
        cases = [
            ("keeps_yuv", FakeVideo(pixel_format="yuv422p10le"), mp4, None, "yuv422p10le"),
            ("full_range_format_named_plainly", FakeVideo(pixel_format="yuvj444p"), mp4, None, "yuv444p"),
            ("rgb_to_4_2_0", FakeVideo(pixel_format="rgb24"), mp4, None, "yuv420p"),
            ("rgb_odd_size_to_4_4_4", FakeVideo(width=321, pixel_format="bgr24"), mp4, None, "yuv444p"),
            ("avi_is_rgb", FakeVideo(), avi, None, "bgr24"),
            ("users_choice", FakeVideo(), mp4, "yuv444p", "yuv444p"),
        ]
        for name, video, container, user, expected in cases:
            with self.subTest(name):
                self.assertEqual(expected, ffmpeg_command.target_format(video, container, user))


class SoundPlanTest(unittest.TestCase):
    def test_cases(self):
        cases = [
            # name, OUTPUT, INPUT's audio codecs, user options, options added, must OUTPUT hold sound
            ("copied", "o.mp4", ["aac"], [], ["-c:a", "copy"], True),
            ("one_not_taken_encodes_all", "o.mp4", ["aac", "pcm_s16le"], [], ["-c:a", "aac"], True),
            ("matroska_takes_all", "o.mkv", ["pcm_s24le", "dts"], [], ["-c:a", "copy"], True),
            ("webm_encodes_aac", "o.webm", ["aac"], [], ["-c:a", "libopus"], True),
            ("avi_pcm", "o.avi", ["flac"], [], ["-c:a", "pcm_s16le"], True),
            ("no_sound", "o.mp4", [], [], [], False),
            ("user_drops_it", "o.mp4", ["aac"], ["-an"], [], False),
            ("user_maps", "o.mp4", ["aac"], ["-map", "0:v"], ["-c:a", "copy"], False),
            ("user_codec", "o.mp4", ["aac"], ["-c:a", "mp3"], [], False),
            ("raw_frames", "-", ["aac"], [], ["-an"], False),
            ("ffmpegs_choice_elsewhere", "o.flv", ["aac"], [], [], True),
        ]
        for name, output, codecs, user, options, expected in cases:
            with self.subTest(name):
                plan = containers.SoundPlan(containers.for_output(output), codecs, user)
                self.assertEqual((options, expected), (plan.options, plan.expected()))

    def test_summary_says_what_was_done(self):
        mp4 = containers.for_output("o.mp4")
        self.assertEqual("sound copied: aac", containers.SoundPlan(mp4, ["aac"], []).describe(["aac"]))
        self.assertEqual("sound encoded to aac from pcm_s16le",
                         containers.SoundPlan(mp4, ["pcm_s16le"], []).describe(["aac"]))
        self.assertEqual("no sound (-an)", containers.SoundPlan(mp4, ["aac"], ["-an"]).describe([]))
        self.assertEqual("INPUT has no sound", containers.SoundPlan(mp4, [], []).describe([]))
        self.assertEqual("sound: mp3, as the options after -- say",
                         containers.SoundPlan(mp4, ["aac"], ["-c:a", "mp3"]).describe(["mp3"]))


class EscapingTest(unittest.TestCase):
    NASTY = ["/tmp/a b/fx.dll", "C:\\fx\\é 夜.dll", "x,y;z[w]'q'\"r\":s=t|u%v\\", " lead and trail ", ""]

    def test_ffmpeg_reads_back_each_value(self):
        # The filter's parameters pass two of ffmpeg's readers that any
        # filter's options pass (the graph, the option list); the metadata
        # filter shows what arrived. The third, frei0r's own list, splits
        # at '|' with the same reader.
        for value in self.NASTY:
            with self.subTest(value):
                with tempfile.TemporaryDirectory() as folder:
                    printed = os.path.join(folder, "printed")
                    chain = (f"metadata=mode=add:key=orvane:value={ffmpeg_command.option_value(value)}"
                             f",metadata=mode=print:file={printed}")
                    subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                                    "testsrc2=size=32x32:rate=1:duration=1", "-vf", chain, "-f", "null", "-"],
                                   check=True)
                    with open(printed, encoding="utf-8") as text:
                        self.assertIn(f"orvane={value}\n", text.read())


if __name__ == "__main__":
    unittest.main()
