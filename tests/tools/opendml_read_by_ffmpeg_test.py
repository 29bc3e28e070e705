"""The AVI writer's OpenDML files read back by ffmpeg: tool_filters_tests
writes the same 20 frames once in RIFFs of 10,000 bytes (six of them, as a
long output is cut into RIFFs of 1 GiB) and once in one RIFF, whose frames
it checks itself; ffmpeg must count 20 frames in each and decode both to the
same pixels."""
import os
import shutil
import unittest

from tool_checks import BIN, WORK, fresh_work, probe, raw_frames, run_windows

RIFFS = os.path.join(WORK, "scratch", "tools_avi_writer_ffmpeg_pair", "out.avi")
ONE = os.path.join(WORK, "scratch", "tools_avi_writer_ffmpeg_reference", "out.avi")


def setUpModule():
    # A copy of the test program of its own, so its scratch folders (beside
    # its bin/) are not those of the same cases running in the test run meanwhile.
    fresh_work()
    os.makedirs(os.path.join(WORK, "bin"))
    program = shutil.copy(os.path.join(BIN, "tool_filters_tests.exe"), os.path.join(WORK, "bin"))
    run = run_windows(program, "--gtest_filter=*ffmpeg_pair*:*FfmpegCheck*")
    if run.code != 0:
        raise AssertionError(f"tool_filters_tests could not write the files: {run.describe()}")


class OpendmlReadByFfmpegTest(unittest.TestCase):
    def test_ffmpeg_counts_every_frame(self):
        for name, path in (("six RIFFs", RIFFS), ("one RIFF", ONE)):
            with self.subTest(name):
                self.assertEqual("20", probe(path, "nb_read_frames", count="frames"),
                                 f"ffmpeg's frame count in the file of {name}")

    def test_the_file_of_six_riffs_decodes_to_the_same_pixels(self):
        self.assertEqual(raw_frames(ONE), raw_frames(RIFFS), "the file of six RIFFs decodes to other pixels")


if __name__ == "__main__":
    unittest.main()
