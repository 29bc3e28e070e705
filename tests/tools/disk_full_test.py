"""orvane writing onto a volume that fills up (a small tmpfs, mounted here):
a new OUTPUT, an existing OUTPUT replaced with --force, INPUT replaced by
its own result (--force IN IN), an OUTPUT that ffmpeg encodes and that
fills the disk with its frames, and one whose frames fit but whose trailer
does not (ffmpeg then exits with 0, leaving an MP4 no player reads). Each
ends with exit 10 and one line that says the disk is full; OUTPUT, if it was
there, and INPUT are byte for byte as before, and no temporary file is
left. Mounting needs root (as in CI); where it is impossible the test is
skipped with a line that says so.
"""
import hashlib
import os
import re
import shutil
import subprocess
import unittest

from tool_checks import WORK, ffmpeg, fresh_work, in_bin, orvane, win

VOLUME = os.path.join(WORK, "volume")
SAYS_DISK_FULL = re.compile("disk full|disk is full|no space left|not enough space", re.IGNORECASE)


def unmount():
    if os.path.ismount(VOLUME):
        subprocess.run(["umount", VOLUME], check=True)


def setUpModule():
    unmount()
    fresh_work()
    os.makedirs(VOLUME)
    # 4 frames of 320x240: 0.9 MB, so INPUT and its result do not both fit in 1.5 MB.
    ffmpeg("-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=0.16", "-c:v", "rawvideo", "-pix_fmt", "bgr24",
           "small.avi")
    for seconds, name in (("1", "clip.mp4"), ("4", "long.mp4")):
        ffmpeg("-f", "lavfi", "-i", f"testsrc2=size=320x240:rate=25:duration={seconds}", "-c:v", "libx264", "-pix_fmt",
               "yuv420p", name)
    mount = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1500k", "orvane-full", VOLUME], stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT)
    if mount.returncode != 0:
        raise unittest.SkipTest("cannot mount a small tmpfs to fill (%s); the disk-full cases need root"
                                % mount.stdout.decode(errors="replace").strip())


def tearDownModule():
    unmount()


def volume_contents():
    """Every file of the volume (hidden ones left out, as a shell's * does) with the digest of its bytes."""
    contents = {}
    for name in sorted(os.listdir(VOLUME)):
        if not name.startswith("."):
            with open(os.path.join(VOLUME, name), "rb") as opened:
                contents[name] = hashlib.md5(opened.read()).hexdigest()
    return contents


def on_volume(name):
    return win(os.path.join(VOLUME, name))


class DiskFullTest(unittest.TestCase):
    def test_a_full_disk_gives_exit_10_and_changes_nothing(self):
        shutil.copyfile(os.path.join(WORK, "small.avi"), os.path.join(VOLUME, "in.avi"))
        self.full("new_output", on_volume("in.avi"), on_volume("out.avi"))
        with open(os.path.join(VOLUME, "old.avi"), "w") as old:
            old.write("an earlier result\n")
        self.full("existing_output", "--force", on_volume("in.avi"), on_volume("old.avi"))
        self.full("input_is_output", "--force", on_volume("in.avi"), on_volume("in.avi"))
        self.full("encoded_output", win("clip.mp4"), on_volume("new.mkv"), "--", "-c:v", "rawvideo")
        # About 2 s of H.264 fit in the room left; the trailer after 4 s does not.
        room = os.statvfs(VOLUME)
        free_kb = room.f_bavail * room.f_frsize // 1024
        with open(os.path.join(VOLUME, "filler"), "wb") as filler:
            filler.write(bytes(1024 * (free_kb - 100)))
        self.full("encoded_output_trailer", win("long.mp4"), on_volume("new.mp4"))
        os.remove(os.path.join(VOLUME, "filler"))

    def full(self, name, *args):
        """apply must give 10, change nothing, leave nothing."""
        with self.subTest(name):
            before = volume_contents()
            run = orvane("apply", "--plugin", in_bin("invert.dll"), *args)
            self.assertEqual(10, run.code, run.describe())
            self.assertEqual(1, len(run.lines), f"not one line: {run.lines}")
            self.assertRegex(run.err, SAYS_DISK_FULL, "does not say the disk is full")
            self.assertNotIn("orvane-", run.err, "names the temporary file")
            self.assertEqual(before, volume_contents(), "the volume changed")


if __name__ == "__main__":
    unittest.main()
