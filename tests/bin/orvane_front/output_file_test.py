"""OUTPUT's temporary file: the leftovers of runs whose owner has ended go
(and only those), and a signal before the rename wins over the commit."""
import os
import subprocess
import tempfile
import unittest

import support  # noqa: F401  (bin/ on the path)
from orvane_front import exit_codes
from orvane_front.output_file import OutputFile, remove_leftovers


def dead_pid():
    child = subprocess.Popen(["true"])
    child.wait()
    return child.pid


class LeftoversTest(unittest.TestCase):
    def test_only_the_files_of_ended_owners_of_this_output_go(self):
        dead = dead_pid()
        cases = [
            # name, file, removed
            ("dead_owner", f"out.mp4.orvane-{dead}.tmp.mp4", True),
            ("dead_owner_second_name", f"out.mp4.orvane-{dead}-1.tmp.mp4", True),
            ("dead_owner_orvane_exe_inside", f"out.mp4.orvane-{dead}.tmp.mp4.orvane-77.tmp.mp4", True),
            ("live_owner", f"out.mp4.orvane-{os.getpid()}.tmp.mp4", False),
            # pid 1 started at boot, after this file was last written: it cannot be the owner.
            ("pid_taken_by_a_later_process", "out.mp4.orvane-1.tmp.mp4", True),
            ("another_output", f"other.mp4.orvane-{dead}.tmp.mp4", False),
            ("not_a_pid", "out.mp4.orvane-x.tmp.mp4", False),
            ("output_itself", "out.mp4", False),
        ]
        with tempfile.TemporaryDirectory() as folder:
            for _, name, _ in cases:
                open(os.path.join(folder, name), "w").close()
            os.utime(os.path.join(folder, "out.mp4.orvane-1.tmp.mp4"), (0, 0))  # 1970
            remove_leftovers(os.path.join(folder, "out.mp4"))
            left = set(os.listdir(folder))
        for name, entry, removed in cases:
            with self.subTest(name):
                self.assertEqual(not removed, entry in left)


class CommitTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)
        self.output = os.path.join(self.folder.name, "out.mp4")
        with open(self.output, "w") as earlier:
            earlier.write("earlier")

    def test_a_signal_before_the_rename_wins(self):
        def interrupted():
            raise exit_codes.Interrupted(130, "interrupted (Ctrl-C)")

        output = OutputFile(self.output, force=True)
        with self.assertRaises(exit_codes.Interrupted):
            with output.temporary_file(create=True) as temporary:
                with open(temporary, "w") as finished:
                    finished.write("finished")
                output.commit(interrupted)
        self.assertEqual(["out.mp4"], os.listdir(self.folder.name), "the finished file removed")
        with open(self.output) as kept:
            self.assertEqual("earlier", kept.read())

    def test_commit_replaces_only_under_force(self):
        cases = [("force", True, None, "finished"), ("no_force_and_output_appeared", False, 9, "earlier")]
        for name, force, code, content in cases:
            with self.subTest(name):
                os.unlink(self.output)
                output = OutputFile(self.output, force)
                with open(self.output, "w") as earlier:  # made meanwhile by someone else
                    earlier.write("earlier")
                try:
                    with output.temporary_file(create=True) as temporary:
                        with open(temporary, "w") as finished:
                            finished.write("finished")
                        output.commit(lambda: None)
                except exit_codes.Failure as failure:
                    self.assertEqual(code, failure.code)
                else:
                    self.assertIsNone(code)
                self.assertEqual(["out.mp4"], os.listdir(self.folder.name))
                with open(self.output) as result:
                    self.assertEqual(content, result.read())


if __name__ == "__main__":
    unittest.main()
