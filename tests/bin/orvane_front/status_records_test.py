"""The reader of orvane.so's status records: whole records with their
fields, lines that are not records (one cut short) left out, the first
failure found."""
import os
import tempfile
import unittest

import support  # noqa: F401  (bin/ on the path)
from orvane_front import status_records

LINES = [
    '{"record": "up", "instance": 1, "pid": 7, "plugin": "/fx/a \\"b\\".dll", "bits": 32, "width": 64, "height": 48}',
    '{"record": "failed", "instance": 2, "pid": 7, "kind": "crash", "call": "FF_PROCESSFRAME", "fault": "x", '
    '"message": "m\\u000a", "exit": 12, "frames": 2, "later": true}',
    '{"record": "end", "instance": 1, "pid": 7, "frames": 250}',
    '{"record": "end", "instance": 2, "pid"',  # cut short
    '[1, 2]',
    '{"instance": 3, "pid": 7}',
]


class StatusRecordsTest(unittest.TestCase):
    def test_reads_every_whole_record_in_order(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "status")
            with open(path, "w") as file:
                file.write("\n".join(LINES) + "\n")
            records = status_records.read(path)
        self.assertEqual([("up", 1), ("failed", 2), ("end", 1)], [(r.record, r.instance) for r in records])
        self.assertEqual('/fx/a "b".dll', records[0].get("plugin"))
        self.assertEqual(32, records[0].get("bits"))
        failure = status_records.first_failure(records)
        self.assertEqual(("crash", "FF_PROCESSFRAME", 12, 2, "m\n"),
                         (failure.get("kind"), failure.get("call"), failure.get("exit"), failure.get("frames"),
                          failure.get("message")))
        self.assertTrue(failure.get("later"), "fields a reader does not know are kept")

    def test_no_file_is_no_records(self):
        self.assertEqual([], status_records.read("/nonexistent/orvane-status"))
        self.assertIsNone(status_records.first_failure([]))


if __name__ == "__main__":
    unittest.main()
