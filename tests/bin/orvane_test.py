"""bin/orvane end to end, as a user runs it: Linux paths, dist/ of both
trees, its own Wine prefix, ffmpeg reading and writing with the effect in
the orvane frei0r filter (or, with --decode platform, orvane.exe). The clips
are made here by ffmpeg (testsrc2 with a sine tone); the shipped invert
effect makes every result checkable against ffmpeg's own negate filter.

Environment: ORVANE_TEST_SCRATCH, a folder the test may empty and fill; the
Wine prefix lives in its data/ subfolder, kept between runs (making one
takes seconds; first_use_test.py checks that part). ORVANE_TEST_BIN: the
win32 tree's bin/, with the fixture plug-ins (one that crashes, one that
hangs).
"""
import os
import shutil
import signal
import struct
import subprocess
import sys
import time
import unittest

import support
from runs import (DATA, DIST, ORVANE, WORK, ffmpeg, folder_entries, leftovers, orvane, plugin, probe,
                  processes_naming, read, without_progress)

TEST_BIN = os.environ.get("ORVANE_TEST_BIN") or sys.exit("ORVANE_TEST_BIN is not set")
ODD = "dir with space/夜 Ü"  # a folder whose name Windows' ANSI code page cannot hold


def sound_length(path):
    """Where the first audio stream's last packet ends, in seconds (containers
    do not all note a stream's duration)."""
    packets = probe(path, "a:0", "packet=pts_time,duration_time").splitlines()
    start, length = packets[-1].split(",")[:2]
    return float(start) + float(length)


def raw_frames(path, *filters):
    """path decoded to top-down BGR24 rows without padding, optionally through ffmpeg filters."""
    command = ["ffmpeg", "-nostdin", "-loglevel", "error", "-i", path]
    if filters:
        command += ["-vf", ",".join(filters)]
    return subprocess.run(command + ["-f", "rawvideo", "-pix_fmt", "bgr24", "-"], cwd=WORK,
                          stdout=subprocess.PIPE, check=True).stdout


def psnr(path, reference_filters, reference):
    """The PSNR of path's frames against reference's through the filters (dB)."""
    result = subprocess.run(
        ["ffmpeg", "-nostdin", "-i", path, "-i", reference, "-lavfi",
         "[1:v]%s[ref];[0:v][ref]psnr" % reference_filters, "-f", "null", "-"],
        cwd=WORK, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=True)
    line = [text for text in result.stderr.decode().splitlines() if "PSNR" in text][-1]
    return float(line.split("average:")[1].split()[0].replace("inf", "100"))


def arm64_dll(path):
    header = bytearray(0x80)
    header[0:2] = b"MZ"
    struct.pack_into("<I", header, 0x3C, 0x80)
    with open(path, "wb") as module:
        module.write(bytes(header) + b"PE\0\0" + struct.pack("<H", 0xAA64) + bytes(18))


def streams_of(path):
    return probe(path, "", "stream=codec_type").split()


def setUpModule():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(os.path.join(WORK, ODD))
    os.makedirs(DATA, exist_ok=True)
    sound = ["-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=2"]
    picture = ["-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=2"]
    # H.264 and AAC: what phones and cameras hand people.
    ffmpeg(*picture, *sound, "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "clip.mp4")
    # Uncompressed, 321 pixels wide (padded rows in the file, none on stdout), with PCM sound.
    ffmpeg("-f", "lavfi", "-i", "testsrc2=size=322x240:rate=25:duration=2", *sound,
           "-vf", "format=bgr24,crop=321:240:0:0", "-c:v", "rawvideo", "-c:a", "pcm_s16le", "clip.avi")
    shutil.copy(os.path.join(WORK, "clip.mp4"), os.path.join(WORK, ODD, "clip é.mp4"))
    # Two sound tracks, in Matroska (where ffmpeg counts no frames: they are counted).
    ffmpeg(*picture, *sound, "-f", "lavfi", "-i", "sine=frequency=880:duration=2", "-map", "0:v", "-map", "1:a",
           "-map", "2:a", "-c:v", "libx264", "-c:a", "aac", "two.mkv")
    with open(os.path.join(WORK, "words.mp4"), "w") as words:
        words.write("not a video, only words\n")
    with open(os.path.join(WORK, "words.dll"), "w") as words:
        words.write("not a library, only words\n")
    arm64_dll(os.path.join(WORK, "arm64.dll"))
    shutil.copy(plugin("win32"), os.path.join(WORK, "a|b.dll"))
    os.makedirs(os.path.join(WORK, "user plugins"))
    shutil.copy(plugin("win64"), os.path.join(WORK, "user plugins", "negative64.dll"))
    os.makedirs(os.path.join(WORK, "more plugins"))
    shutil.copy(plugin("win32"), os.path.join(WORK, "more plugins", "negative32.dll"))


class EncodedOutputTest(unittest.TestCase):
    """OUTPUT that ffmpeg encodes: the effect applied, every frame, INPUT's sound, and a summary that says so."""

    CASES = [
        # name, INPUT, OUTPUT, plug-in, audio codec expected in OUTPUT, the summary's words on the sound
        ("mp4_to_mp4_sound_copied", "clip.mp4", "out.mp4", plugin("win32"), "aac", "sound copied: aac"),
        ("pcm_avi_to_mp4_sound_encoded", "clip.avi", "from_avi.mp4", plugin("win64"), "aac",
         "sound encoded to aac from pcm_s16le"),
        ("pcm_avi_to_mkv_sound_copied", "clip.avi", "from_avi.mkv", plugin("win32"), "pcm_s16le",
         "sound copied: pcm_s16le"),
        ("mp4_to_webm_sound_encoded", "clip.mp4", "out.webm", plugin("win32"), "opus",
         "sound encoded to opus from aac"),
        ("mp4_to_mov", "clip.mp4", "out.mov", "invert", "aac", "sound copied: aac"),
        ("non_ascii_folder", ODD + "/clip é.mp4", ODD + "/out 夜.mp4", plugin("win32"), "aac", "sound copied: aac"),
    ]

    def test_cases(self):
        for name, source, output, plugin_file, audio_codec, sound_words in self.CASES:
            with self.subTest(name):
                run = orvane("apply", "--plugin", plugin_file, source, output, "--", "-preset", "veryfast")
                self.assertEqual(0, run.code, run.describe())
                self.assertEqual([], run.messages, "stderr holds only orvane's lines, and a success has none")
                self.assertIn(f"-> {output} ({sound_words})", run.out.decode(), "the summary names OUTPUT as given")
                self.assertEqual(probe(source, "v:0", "stream=nb_read_frames", count=True),
                                 probe(output, "v:0", "stream=nb_read_frames", count=True), "every frame")
                self.assertEqual(audio_codec, probe(output, "a:0", "stream=codec_name"))
                self.assertAlmostEqual(sound_length(source), sound_length(output), delta=0.05,
                                       msg="the sound keeps its length")
                # The effect reached the picture: close to ffmpeg's negative of INPUT, far from INPUT.
                negated = psnr(output, "negate", source)
                self.assertGreater(negated, 30.0)
                self.assertGreater(negated, psnr(output, "null", source) + 20.0)
                self.assertEqual([], leftovers(os.path.dirname(output) or "."), "no temporary file left")


class FfmpegOptionsTest(unittest.TestCase):
    """Options after -- reach ffmpeg as on its own command line, and the summary says what was done."""

    def test_cases(self):
        cases = [
            # name, INPUT, OUTPUT, options, frames, streams, the summary's words
            ("encoder", "clip.mp4", "opts.mkv", ["-c:v", "ffv1"], "50", ["video", "audio"], "sound copied: aac"),
            ("no_sound", "clip.mp4", "an.mp4", ["-an"], "50", ["video"], "(no sound (-an))"),
            ("duration", "clip.mp4", "t.mp4", ["-t", "1"], "25", ["video", "audio"], "25 frames"),
            ("start_and_duration", "clip.mp4", "ss.mp4", ["-ss", "0.5", "-t", "1"], "25", ["video", "audio"],
             "25 frames"),
            ("every_stream_mapped", "two.mkv", "two-out.mkv", ["-map", "0:v", "-map", "0:a"], "50",
             ["video", "audio", "audio"], "sound copied: aac, aac"),
            ("one_stream_mapped", "two.mkv", "one.mkv", ["-map", "0:v", "-map", "0:a:1"], "50", ["video", "audio"],
             "sound copied: aac"),
            ("sound_codec", "clip.mp4", "mp3.mkv", ["-c:a", "mp3"], "50", ["video", "audio"],
             "sound: mp3, as the options after -- say"),
        ]
        for name, source, output, options, frames, streams, words in cases:
            with self.subTest(name):
                run = orvane("apply", "-y", "--plugin", "invert", source, output, "--", *options)
                self.assertEqual(0, run.code, run.describe())
                self.assertEqual([], run.messages)
                self.assertIn(words, run.out.decode())
                self.assertEqual(frames, probe(output, "v:0", "stream=nb_read_frames", count=True))
                self.assertEqual(streams, streams_of(output))
        self.assertEqual("ffv1", probe("opts.mkv", "v:0", "stream=codec_name"))

    def test_user_filters_run_after_the_effect(self):
        # Red set to 0 after the negative stays 0; before it, it would become 255.
        run = orvane("apply", "-y", "--plugin", "invert", "clip.avi", "no-red.avi", "--", "-vf", "lutrgb=r=0")
        self.assertEqual(0, run.code, run.describe())
        self.assertEqual(raw_frames("clip.avi", "negate", "lutrgb=r=0"), raw_frames("no-red.avi"))


class RawAndAviTest(unittest.TestCase):
    """Uncompressed outputs, standard input and output: the exact effect, frame for frame."""

    def test_avi_output_is_the_exact_effect_with_the_sound(self):
        run = orvane("apply", "--plugin", plugin("win32"), "clip.avi", "out.avi")
        self.assertEqual(0, run.code, run.describe())
        self.assertEqual([], run.messages, run.describe())
        self.assertNotIn(b"\r", run.out, "LF-terminated text")
        self.assertIn(b"-> out.avi (sound copied: pcm_s16le)\n", run.out)
        self.assertEqual("rawvideo", probe("out.avi", "v:0", "stream=codec_name"))
        self.assertEqual(raw_frames("clip.avi", "negate"), raw_frames("out.avi"))

    def test_param_reaches_the_plugin(self):
        run = orvane("apply", "-y", "--plugin", "invert", "--param", "Amount=0", "clip.avi", "unchanged.avi")
        self.assertEqual(0, run.code, run.describe())
        self.assertEqual(raw_frames("clip.avi"), raw_frames("unchanged.avi"))

    def test_stdout_is_raw_top_down_frames(self):
        run = orvane("apply", "--plugin", plugin("win64"), "clip.avi", "-")
        self.assertEqual(0, run.code, run.describe())
        self.assertEqual(1, len(run.messages), run.describe())
        self.assertTrue(run.messages[0].endswith("-> standard output"), "the summary, on stderr")
        expected = raw_frames("clip.avi", "negate")
        self.assertEqual(50 * 321 * 240 * 3, len(expected))
        self.assertEqual(len(expected), len(run.out))
        self.assertTrue(expected == run.out, "frames on stdout differ from ffmpeg's negate of INPUT")

    def test_stdin_is_read(self):
        with open(os.path.join(WORK, "two.mkv"), "rb") as clip:
            run = orvane("apply", "-y", "--plugin", "invert", "-", "from-stdin.mkv", stdin=clip)
        self.assertEqual(0, run.code, run.describe())
        self.assertEqual("50", probe("from-stdin.mkv", "v:0", "stream=nb_read_frames", count=True))
        self.assertEqual(["video", "audio"], streams_of("from-stdin.mkv"))

    def test_plugin_paths_with_filter_syntax_reach_the_worker(self):
        # Every character ffmpeg's filter syntax gives a meaning to, in the plug-in's file name and folder.
        specials = "fx:1, [2]; 'a' b=c"
        cases = [("file_name", specials + ".dll"), ("folder", specials + "/fx.dll")]
        for name, relative in cases:
            with self.subTest(name):
                path = os.path.join(WORK, "specials-" + name, relative)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                shutil.copy(plugin("win32"), path)
                run = orvane("apply", "-y", "--plugin", path, "clip.avi", "special.avi")
                self.assertEqual(0, run.code, run.describe())
                self.assertEqual(raw_frames("clip.avi", "negate"), raw_frames("special.avi"))

    def test_info_answers_from_ffprobe(self):
        cases = [
            ("clip.mp4", "width=320\nheight=240\nframe_rate=25/1\nframe_count=50\nrow_order=top-down\naudio=yes\n"),
            ("two.mkv", "width=320\nheight=240\nframe_rate=25/1\nframe_count=50\nrow_order=top-down\naudio=yes\n"),
            ("clip.avi", "width=321\nheight=240\nframe_rate=25/1\nframe_count=50\nrow_order=top-down\naudio=yes\n"),
        ]
        for source, expected in cases:
            with self.subTest(source):
                run = orvane("info", source)
                self.assertEqual(0, run.code, run.describe())
                self.assertEqual(expected, run.out.decode())


class FrameWidthsTest(unittest.TestCase):
    """ffmpeg pads the rows of most widths; the plug-in still sees exactly
    INPUT's frame. Mirror reflects the left half of each row onto the right,
    so a column more or less moves every pixel of that half."""

    # ffmpeg's own mirror of the left half: the reference.
    MIRRORED = "split[a][b];[b]crop=iw/2:ih:0:0,hflip[r];[a][r]overlay=W-w:0:format=gbrp"

    def test_mirror_sees_the_frame_at_every_width(self):
        for width in (321, 854, 320):
            with self.subTest(width=width):
                source, output = f"w{width}.avi", f"mirrored-{width}.avi"
                ffmpeg("-f", "lavfi", "-i", f"testsrc2=size={width + 1}x8:rate=25:duration=0.12", "-vf",
                       f"format=bgr24,crop={width}:8:0:0", "-c:v", "rawvideo", source)
                run = orvane("apply", "-y", "--plugin", "mirror", source, output)
                self.assertEqual(0, run.code, run.describe())
                expected = raw_frames(source, self.MIRRORED)
                self.assertEqual(3 * width * 8 * 3, len(expected))
                self.assertTrue(expected == raw_frames(output), "the frames differ from the mirror of INPUT")


class PassThroughTest(unittest.TestCase):
    """Commands orvane.exe answers itself, with Linux paths and LF text."""

    def test_platform_decoding_is_orvane_exe(self):
        run = orvane("apply", "--decode", "platform", "--plugin", plugin("win32"), "clip.avi", "platform.avi")
        self.assertEqual(0, run.code, run.describe())
        self.assertEqual(1, len(run.messages), run.describe())
        self.assertTrue(run.messages[0].startswith("orvane: note:") and "platform.avi" in run.messages[0] and
                        "sound" in run.messages[0], "orvane.exe's AVI keeps no sound, and says so")
        self.assertNotIn(b"\r", run.out, "LF-terminated text")
        self.assertIn(b"-> platform.avi\n", run.out, "the summary names OUTPUT as given, not its Z: form")
        self.assertEqual(raw_frames("clip.avi", "negate"), raw_frames("platform.avi"))
        info = orvane("info", "--decode", "platform", "clip.mp4")
        self.assertEqual(0, info.code, info.describe())
        self.assertIn(b"row_order=bottom-up\n", info.out, "what the platform delivers")

    def test_plugin_machine_picks_the_orvane_exe(self):
        # Each orvane.exe loads only DLLs of its own machine type, so each
        # case succeeds only when the front end picked the matching one.
        cases = [
            ("32_bit_file", ["--plugin", plugin("win32", "posterize")], {}),
            ("64_bit_file", ["--plugin", plugin("win64", "posterize")], {}),
            ("64_bit_name_from_plugin_path", ["--plugin", "negative64"],
             {"ORVANE_PLUGIN_PATH": os.path.join(WORK, "user plugins")}),
            ("shipped_name", ["--plugin", "posterize"], {}),
        ]
        for name, args, env in cases:
            with self.subTest(name):
                run = orvane("params", *args, env=env)
                self.assertEqual(0, run.code, run.describe())
                self.assertNotIn(b"\r", run.out)
                self.assertIn(b"Levels" if "posterize" in args[1] else b"Amount", run.out)

    def test_plugins_of_both_trees(self):
        user, more = os.path.join(WORK, "user plugins"), os.path.join(WORK, "more plugins")
        # Folders as orvane.exe's help separates them, ';': each shown in Linux form.
        run = orvane("plugins", env={"ORVANE_PLUGIN_PATH": user + ";" + more})
        self.assertEqual(0, run.code, run.describe())
        lines = run.out.decode().splitlines()
        self.assertNotIn("\\", run.out.decode(), "Linux paths only")
        folders = [line for line in lines if not line.startswith(" ")]
        self.assertEqual([user + "/", more + "/", os.path.join(DIST, "win32", "plugins") + "/",
                          os.path.join(DIST, "win64", "plugins") + "/"], folders)
        rows = {line.split()[0]: line.split() for line in lines if line.strip().startswith("negative")}
        # file, name, bits, depth, inputs, parameters, loads
        self.assertEqual(["negative64.dll", "Invert", "64", "24", "1", "1", "yes"], rows["negative64.dll"],
                         "a 64-bit DLL as the 64-bit orvane.exe sees it: it loads")
        self.assertEqual(["negative32.dll", "Invert", "32", "24", "1", "1", "yes"], rows["negative32.dll"])

    def test_help_is_the_front_ends(self):
        run = orvane("--help")
        self.assertEqual(0, run.code, run.describe())
        text = run.out.decode()
        for words in ("orvane apply", "--decode platform", "Exit codes", "--verbose", "127"):
            self.assertIn(words, text)

    def test_a_reader_that_goes_early_gets_no_traceback(self):
        for args in (["--help"], ["plugins"]):
            with self.subTest(args[0]):
                environ = dict(os.environ, XDG_DATA_HOME=DATA)
                pipeline = subprocess.run(["bash", "-c", '"$@" | head -3 >/dev/null; echo "${PIPESTATUS[0]}"', "bash",
                                           ORVANE, *args], cwd=WORK, env=environ, stdout=subprocess.PIPE,
                                          stderr=subprocess.PIPE)
                self.assertEqual(b"", pipeline.stderr)
                self.assertEqual(b"0\n", pipeline.stdout)

    def test_non_ascii_avi(self):
        run = orvane("apply", "-q", "--plugin", plugin("win32"), ODD + "/clip é.mp4", ODD + "/out é 夜.avi")
        self.assertEqual(0, run.code, run.describe())
        self.assertEqual(probe(ODD + "/clip é.mp4", "v:0", "stream=nb_read_frames", count=True),
                         probe(ODD + "/out é 夜.avi", "v:0", "stream=nb_read_frames", count=True))


class RefusalTest(unittest.TestCase):
    """What goes wrong says so in one orvane line, with orvane.exe's exit code, and leaves nothing."""

    CASES = [
        # name, arguments, exit code, words of the one line
        ("not_a_pe_plugin", ["apply", "--plugin", "words.dll", "clip.avi", "r1.mp4"], 6, "not a Windows DLL"),
        ("arm64_plugin", ["params", "--plugin", "arm64.dll"], 6, "ARM64"),
        ("linux_program_as_plugin", ["params", "--plugin", "/bin/true"], 6, "Linux ELF file"),
        ("input_not_video", ["apply", "--plugin", plugin("win32"), "words.mp4", "r2.avi"], 4, "words.mp4"),
        ("input_not_video_encoded", ["apply", "--plugin", plugin("win64"), "words.mp4", "r3.mp4"], 4, "words.mp4"),
        ("output_exists", ["apply", "--plugin", plugin("win32"), "clip.avi", "clip.mp4"], 9, "clip.mp4 exists"),
        ("output_folder_missing", ["apply", "--plugin", plugin("win32"), "clip.avi", "nowhere/r4.mkv"], 10,
         "does not exist"),
        ("ffmpeg_refuses_its_options", ["apply", "--plugin", plugin("win32"), "clip.mp4", "r5.mp4", "--", "-c:v",
                                        "no_such_encoder"], 14, "ffmpeg"),
        ("unknown_option", ["apply", "--frobnicate", "clip.avi", "r6.avi"], 2, "--frobnicate"),
        ("plugin_not_found", ["apply", "--plugin", "nosuch", "clip.avi", "r7.mp4"], 6, "nosuch is not found"),
        ("input_missing", ["apply", "--plugin", "invert", "missing.mp4", "r8.mp4"], 3, "missing.mp4 does not exist"),
        ("param_malformed", ["apply", "--plugin", "invert", "--param", "Amount", "clip.avi", "r9.mp4"], 8,
         "INDEX=VALUE"),
        ("param_the_plugin_lacks", ["apply", "--plugin", "invert", "--param", "Nope=0.5", "clip.avi", "r10.mp4"], 8,
         "Nope"),
        # The name as written, through ffmpeg's filter syntax and the worker, and named as the option it was.
        ("param_name_with_filter_syntax", ["apply", "--plugin", "invert", "--param", "x:1|2,3'4\\5[6]7=8 9=0.5",
                                           "clip.avi", "r11.mp4"], 8,
         "--param 'x:1|2,3'4\\5[6]7=8 9=0.5': the plug-in has no parameter named 'x:1|2,3'4\\5[6]7=8 9'"),
        ("plugin_name_windows_cannot_hold", ["apply", "--plugin", "a|b.dll", "clip.avi", "r12.mp4"], 6,
         "a|b.dll cannot be given to Windows: its name holds |"),
        ("stdout_is_no_terminal_here_but_output_missing", ["apply", "--plugin", "invert", "clip.avi"], 2,
         "INPUT and OUTPUT"),
        # The front end's exit code states success; orvane.exe's record is the front end's own.
        ("completion_record", ["apply", "--decode", "platform", "--completion-record", "c.txt", "--plugin", "invert",
                               "clip.avi", "r11.avi"], 2, "--completion-record"),
    ]

    def test_cases(self):
        for name, args, code, words in self.CASES:
            with self.subTest(name):
                before = folder_entries(".")
                clip_mp4 = read(os.path.join(WORK, "clip.mp4"))
                run = orvane(*args)
                self.assertEqual(code, run.code, run.describe())
                lines = run.messages
                self.assertEqual(1, len(lines), run.describe())
                self.assertTrue(lines[0].startswith("orvane: ") and words in lines[0], run.describe())
                self.assertNotIn("Z:\\", lines[0], "paths as the user gave them")
                self.assertEqual(b"", run.out)
                self.assertEqual(before, folder_entries("."), "nothing created, nothing removed")
                self.assertEqual(clip_mp4, read(os.path.join(WORK, "clip.mp4")))

    def test_play_needs_a_display(self):
        run = orvane("play", "--plugin", plugin("win32"), "clip.avi", env={"DISPLAY": ""})
        self.assertEqual(2, run.code, run.describe())
        self.assertEqual(1, len(run.messages), run.describe())
        self.assertIn("needs a display", run.messages[0])

    def test_plugin_failures_stop_the_run(self):
        cases = [
            # name, plug-in, environment, options, exit code, words of the one line
            ("crash", os.path.join(TEST_BIN, "crash_plugin.dll"), {"ORVANE_CRASH_AFTER": "3"}, [], 12,
             "crash_plugin.dll crashed"),
            ("hang", os.path.join(TEST_BIN, "slow_plugin.dll"), {"ORVANE_SLOW_HANG_AFTER": "3"},
             ["--timeout", "3"], 13, ""),
        ]
        for name, plugin_file, env, options, code, words in cases:
            with self.subTest(name):
                before = folder_entries(".")
                run = orvane("apply", *options, "--plugin", plugin_file, "clip.mp4", f"failed-{name}.mp4", env=env)
                self.assertEqual(code, run.code, run.describe())
                self.assertEqual(1, len(run.messages), run.describe())
                self.assertIn(words, run.messages[0])
                self.assertEqual(before, folder_entries("."), "nothing left")
                self.assertEqual([], processes_naming(plugin_file), "no worker left running")

    def test_chatter_shows_only_with_verbose(self):
        # words.mp4 makes the platform's GStreamer print criticals before the refusal.
        quiet = orvane("info", "--decode", "platform", "words.mp4")
        verbose = orvane("--verbose", "info", "--decode", "platform", "words.mp4")
        self.assertEqual(4, quiet.code, quiet.describe())
        self.assertEqual(4, verbose.code, verbose.describe())
        self.assertEqual([line for line in verbose.err.splitlines() if line.startswith("orvane: ")],
                         quiet.err.splitlines())
        self.assertIn("GStreamer-CRITICAL", verbose.err,
                      "the fixture must make chatter for this case to mean anything")

    def test_signals_remove_everything(self):
        ffmpeg("-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=300", "-c:v", "libx264", "-preset",
               "ultrafast", "long.mp4")
        cases = [
            # name, plug-in (its machine picks the orvane.exe), OUTPUT, signal, exit code
            ("encoded_ctrl_c", plugin("win32"), "long_out.mp4", signal.SIGINT, 130),
            ("avi_ctrl_c", plugin("win32"), "long_out.avi", signal.SIGINT, 130),
            # 64-bit Wine drops a SIGINT sent to the program; a Ctrl-C on its console arrives.
            ("encoded_ctrl_c_64_bit", plugin("win64"), "long_out.mkv", signal.SIGINT, 130),
            ("avi_ctrl_c_64_bit", plugin("win64"), "long_out.avi", signal.SIGINT, 130),
            ("encoded_sigterm", plugin("win32"), "long_out.mkv", signal.SIGTERM, 143),
            ("avi_sigterm_64_bit", plugin("win64"), "long_out.avi", signal.SIGTERM, 143),
        ]
        for name, plugin_file, output, number, code in cases:
            with self.subTest(name):
                before = folder_entries(".")
                environ = dict(os.environ, XDG_DATA_HOME=DATA)
                child = subprocess.Popen([ORVANE, "apply", "--plugin", plugin_file, "long.mp4", output],
                                         cwd=WORK, env=environ, stdin=subprocess.DEVNULL,
                                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                # Interrupt once frames are being written (a guard, not a measurement).
                deadline = time.monotonic() + 120
                while time.monotonic() < deadline and child.poll() is None:
                    growing = [entry for entry in folder_entries(".") if ".orvane-" in entry and
                               os.path.getsize(os.path.join(WORK, entry)) > 1 << 20]
                    if growing:
                        break
                    time.sleep(0.05)
                self.assertIsNone(child.poll(), "the run ended before it could be interrupted")
                child.send_signal(number)
                out, err = child.communicate()
                self.assertEqual(code, child.returncode, err.decode())
                self.assertEqual(1, len(without_progress(err.decode())), err.decode())
                self.assertEqual(before, folder_entries("."), "no OUTPUT, no temporary file")
                self.assertEqual([], processes_naming(plugin_file), "no worker left running")


class LayoutTest(unittest.TestCase):
    def test_missing_dist_says_how_to_build_it(self):
        # A clone without a build.
        clone = os.path.join(WORK, "clone")
        shutil.copytree(os.path.join(support.ROOT, "bin"), os.path.join(clone, "bin"))
        data = os.path.join(WORK, "clone-data")
        for args in (["params", "--plugin", plugin("win64")], ["apply", "--plugin", plugin("win32"), "clip.mp4", "x.mp4"],
                     ["--version"]):
            with self.subTest(" ".join(args)):
                run = orvane(*args, env={"XDG_DATA_HOME": data}, program=os.path.join(clone, "bin", "orvane"))
                self.assertEqual(127, run.code, run.describe())
                self.assertIn(os.path.join(clone, "dist"), run.err)
                self.assertIn(os.path.join(clone, "scripts", "build-dist"), run.err)
                self.assertFalse(os.path.exists(data), "no Wine prefix for a run that cannot start")
        # ffprobe answers info: no dist/, no Wine.
        run = orvane("info", "clip.mp4", env={"XDG_DATA_HOME": data}, program=os.path.join(clone, "bin", "orvane"))
        self.assertEqual(0, run.code, run.describe())
        self.assertFalse(os.path.exists(data))

    def test_prefix_lives_in_the_data_folder(self):
        run = orvane("params", "--plugin", plugin("win32"))
        self.assertEqual(0, run.code, run.describe())
        self.assertTrue(os.path.isfile(os.path.join(DATA, "orvane", "wine", "system.reg")))


if __name__ == "__main__":
    unittest.main()
