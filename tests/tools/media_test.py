"""orvane on the files people have, made here by ffmpeg (nothing binary is
committed): H.264 MP4 with AAC sound, MPEG-4 AVI with PCM sound, Matroska
with H.264 and FLAC sound, and a stream no decoder takes.
 - info tells each one's size, rate, length and sound;
 - apply to .avi decodes it within a few levels of ffmpeg's own decode (the
   platform's and ffmpeg's colour conversions differ by rounding), frame for
   frame, and says the sound is not kept;
 - apply to .mp4, .mkv, .mov, .webm encodes every frame through ffmpeg and
   keeps the sound (copied where the container takes it, encoded where it
   does not: FLAC into MP4, AAC into WebM); options after -- reach ffmpeg;
 - apply to - writes exactly the frames of the .avi, top-down and unpadded,
   and a pipe into ffmpeg makes a video of them;
 - colours survive the platform's decoding and ffmpeg's encoding with a
   do-nothing plug-in, HD (BT.709) and SD (BT.601) alike, and the matrix is
   tagged; a variable frame rate is named;
 - the stream no decoder takes is named by its FOURCC, exit 4; a Motion-JPEG
   file cut inside its headers (at 300 bytes) is named as cut, not as one
   that lacks a decoder, exit 4; a named pipe (FIFO) as INPUT is named as
   one, exit 3;
 - --plugin NAME finds NAME.dll in ORVANE_PLUGIN_PATH given as Unix folders.
"""
import filecmp
import os
import pwd
import re
import subprocess
import time
import unittest

from tool_checks import BIN, PREFIX, WORK, ffmpeg, fresh_work, in_bin, orvane, probe, raw_frames, win

CLIPS = ("h264.mp4", "mpeg4.avi", "matroska.mkv")
PLUGIN = in_bin("invert.dll")
NULL_PLUGIN = in_bin("null_plugin.dll")


def setUpModule():
    fresh_work()
    source = ("-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=2", "-f", "lavfi", "-i",
              "sine=frequency=440:duration=2")
    ffmpeg(*source, "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", "h264.mp4")
    ffmpeg(*source, "-c:v", "mpeg4", "-q:v", "3", "-c:a", "pcm_s16le", "-shortest", "mpeg4.avi")
    ffmpeg(*source, "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "flac", "-shortest", "matroska.mkv")
    ffmpeg("-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=0.2", "-c:v", "rawvideo", "-pix_fmt", "bgr24",
           "zzzz.avi")
    with open(at("zzzz.avi"), "r+b") as clip:
        data = bytearray(clip.read())
        strh, strf = data.find(b"strh"), data.find(b"strf")
        data[strh + 12:strh + 16] = b"ZZZZ"  # fccHandler
        data[strf + 24:strf + 28] = b"ZZZZ"  # biCompression
        clip.seek(0)
        clip.write(data)


def at(name):
    return os.path.join(WORK, name)


def notes(run):
    return "\n".join(run.lines)


def psnr(first, second):
    measured = subprocess.run(["ffmpeg", "-nostdin", "-i", first, "-i", second, "-lavfi", "psnr", "-f", "null", "-"],
                              cwd=WORK, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    value = re.search(r"average:([0-9.]+)", measured.stderr.decode(errors="replace"))
    return float(value.group(1)) if value else None


def wine_temp_entries():
    """orvane's folders in the Wine user's temporary folder (ffmpeg's private ones)."""
    folder = os.path.join(PREFIX, "drive_c", "users", pwd.getpwuid(os.getuid()).pw_name, "Temp")
    try:
        return [entry for entry in os.listdir(folder) if entry.startswith("orvane-")]
    except OSError:
        return []


class MediaTest(unittest.TestCase):
    def test_each_clip_told_decoded_and_written_raw(self):
        for clip in CLIPS:
            with self.subTest(clip):
                info = orvane("info", win(clip))
                self.assertEqual(0, info.code, f"info: {info.describe()}")
                self.assertEqual("width=320\nheight=240\nframe_rate=25/1\nframe_count=50\nrow_order=bottom-up\naudio=yes",
                                 info.out.decode().replace("\r", "").rstrip("\n"), "info")

                run = orvane("apply", "--plugin", PLUGIN, win(clip), win(f"{clip}.avi"))
                self.assertEqual(0, run.code, f"-> .avi: {run.describe()}")
                self.assertRegex(notes(run), "has sound; OUTPUT .* gets the video only", "-> .avi: no word of the sound")
                self.assertEqual("50", probe(f"{clip}.avi", "nb_read_packets"), "-> .avi: frames")
                decoded, expected = raw_frames(f"{clip}.avi"), raw_frames(clip, "negate")
                self.assertEqual(len(expected), len(decoded), "decoded bytes, against ffmpeg's")
                worst = max(abs(x - y) for x, y in zip(decoded, expected))
                mean = sum(abs(x - y) for x, y in zip(decoded, expected)) / len(decoded)
                self.assertTrue(worst <= 4 and mean <= 1.0,
                                f"differs from ffmpeg's decode by up to {worst}, {mean:.2f} on average")

                raw = orvane("apply", "-q", "--plugin", PLUGIN, win(clip), "-")
                self.assertEqual(0, raw.code, f"-> -: {raw.describe()}")
                self.assertEqual(raw_frames(f"{clip}.avi"), raw.out, "-> -: the raw frames are not those of the .avi")

    def test_encoded_outputs_keep_the_sound(self):
        # The sound copied or encoded as the container allows.
        for clip, output, video, sound, *options in (
                ("h264.mp4", "h264-out.mp4", "h264", "aac"),
                ("h264.mp4", "h264-out.mov", "h264", "aac"),
                ("h264.mp4", "h264-out.webm", "vp9", "opus"),
                ("matroska.mkv", "matroska-out.mp4", "h264", "aac"),
                ("matroska.mkv", "matroska-out.mkv", "h264", "flac"),
                ("mpeg4.avi", "mpeg4-out.mkv", "mpeg4", "pcm_s16le", "--", "-c:v", "mpeg4", "-q:v", "2")):
            with self.subTest(f"{clip} -> {output}"):
                run = orvane("apply", "-q", "--plugin", PLUGIN, win(clip), win(output), *options)
                self.assertEqual(0, run.code, run.describe())
                self.assertEqual("50", probe(output, "nb_read_packets"), "frames")
                self.assertEqual(video, probe(output, "codec_name"), "video")
                self.assertEqual(sound, probe(output, "codec_name", streams="a:0"), "sound")
        # No temporary file stays beside any output, nor a private folder of
        # ffmpeg's (its helper script removes it within a few tenths of a second).
        self.assertEqual([], [entry for entry in os.listdir(WORK) if "orvane-" in entry], "temporary files left")
        for _ in range(50):
            if not wine_temp_entries():
                break
            time.sleep(0.1)
        self.assertEqual([], wine_temp_entries(), "ffmpeg's folders left")

    def test_colours_survive_with_the_matrix_tagged(self):
        # The platform turns HD into RGB with BT.709 and SD with BT.601; the
        # encoder must go back with the same matrix and say which (ffmpeg on
        # its own would use BT.601 and tag nothing: 23 dB against the HD input).
        for frame, matrix, scale_matrix in (("1280x720", "bt709", "bt709"), ("320x240", "smpte170m", "bt601")):
            with self.subTest(frame):
                clip, output = f"colour-{frame}.mp4", f"colour-{frame}-out.mp4"
                ffmpeg("-f", "lavfi", "-i", f"testsrc2=size={frame}:rate=25:duration=0.4", "-vf",
                       f"format=rgb24,scale=out_color_matrix={scale_matrix}:out_range=tv,format=yuv420p",
                       "-c:v", "libx264", "-colorspace", matrix, "-color_range", "tv", clip)
                run = orvane("apply", "-q", "--plugin", NULL_PLUGIN, win(clip), win(output))
                self.assertEqual(0, run.code, run.describe())
                value = psnr(output, clip)
                self.assertTrue(value is not None and value >= 35, f"PSNR {value} dB against the input")
                self.assertEqual(matrix, probe(output, "color_space"), "tagged matrix")

    def test_a_variable_frame_rate_is_named(self):
        # 60 frames at 30 fps, then 60 at 12: OUTPUT's rate is constant, and a note says so.
        ffmpeg("-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30", "-frames:v", "120", "-fps_mode", "vfr", "-vf",
               "setpts='if(lt(N,60),N/30,2+(N-60)/12)/TB'", "-c:v", "libx264", "vfr.mp4")
        run = orvane("apply", "--plugin", NULL_PLUGIN, win("vfr.mp4"), win("vfr-out.mp4"))
        self.assertEqual(0, run.code, f"variable rate: {run.describe()}")
        self.assertRegex(notes(run), "the frame rate of INPUT .*vfr.mp4 is not constant", "variable rate: no note")
        run = orvane("apply", "--plugin", NULL_PLUGIN, win("h264.mp4"), win("cfr-out.mp4"))
        self.assertEqual(0, run.code, f"constant rate: {run.describe()}")
        self.assertNotIn("not constant", notes(run), "constant rate called variable")

    def test_a_pipe_into_ffmpeg(self):
        # As the Linux front end uses it.
        with open(at("piped.bgr"), "wb") as frames:
            run = orvane("apply", "-q", "--plugin", PLUGIN, win("h264.mp4"), "-", stdout=frames)
        self.assertEqual(0, run.code, run.describe())
        with open(at("piped.bgr"), "rb") as frames:
            subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "rawvideo", "-pix_fmt", "bgr24",
                            "-video_size", "320x240", "-framerate", "25", "-i", "-", "-c:v", "libx264", "piped.mp4"],
                           cwd=WORK, stdin=frames, check=True)
        self.assertEqual("50", probe("piped.mp4", "nb_read_packets"), "piped into ffmpeg: frames")

    def test_inputs_refused_with_their_reason(self):
        ffmpeg("-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=0.2", "-c:v", "mjpeg", "mjpeg.avi")
        with open(at("mjpeg.avi"), "rb") as whole, open(at("mjpeg-cut.avi"), "wb") as cut:
            cut.write(whole.read(300))
        os.mkfifo(at("input.fifo"))
        for name, code, words, source in (
                # A stream nothing decodes: named, with what would decode it.
                ("zzzz", 4, "its video stream is 'ZZZZ' (FOURCC), which no installed decoder turns into RGB24",
                 "zzzz.avi"),
                # Cut at 300 bytes: the file is short, no decoder is missing.
                ("mjpeg-cut", 4, "mjpeg-cut.avi cannot be video: its headers run past the end of the file (byte 300)",
                 "mjpeg-cut.avi"),
                # A FIFO: named as one at once (no writer ever comes).
                ("fifo", 3, "input.fifo is a named pipe (FIFO), not a file", "input.fifo")):
            with self.subTest(name):
                run = orvane("apply", "--plugin", PLUGIN, win(source), win(f"{name}-out.avi"))
                self.assertEqual(code, run.code, run.describe())
                self.assertIn(words, notes(run))

    def test_plugin_found_through_unix_folders(self):
        # As the Linux front end passes them.
        search = f"/no/such/folder:{BIN}"
        run = orvane("apply", "-q", "--plugin", "invert", win("h264.mp4"), win("named.avi"),
                     env={"ORVANE_PLUGIN_PATH": search})
        self.assertEqual(0, run.code, f"--plugin invert with ORVANE_PLUGIN_PATH={search}: {run.describe()}")
        given = orvane("apply", "-q", "--plugin", PLUGIN, win("h264.mp4"), win("given.avi"))
        self.assertEqual(0, given.code, given.describe())
        self.assertTrue(filecmp.cmp(at("named.avi"), at("given.avi"), shallow=False),
                        f"--plugin invert made another file than --plugin {PLUGIN}")


if __name__ == "__main__":
    unittest.main()
