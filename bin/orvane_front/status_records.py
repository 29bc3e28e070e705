"""The records orvane.so writes to its status channel (ORVANE_STATUS): what
each effect instance's worker did, one JSON object a line. The format is
set out once, at the top of frei0r/status_channel.h; this is its one reader.
"""
import json
from dataclasses import dataclass, field


@dataclass
class Record:
    """One record: its kind ("up", "failed", "end"), the instance it is
    about (with the host's pid), and the record's other fields."""
    record: str
    instance: int
    pid: int
    fields: dict = field(default_factory=dict)

    def get(self, name, default=None):
        return self.fields.get(name, default)


def parse_line(line):
    """The record of one line, or None for a line that is not one (a record
    cut short when the host was killed while writing it, say)."""
    try:
        value = json.loads(line)
    except ValueError:
        return None
    if not isinstance(value, dict) or not isinstance(value.get("record"), str):
        return None
    instance, pid = value.get("instance"), value.get("pid")
    if not isinstance(instance, int) or not isinstance(pid, int):
        return None
    others = {name: item for name, item in value.items() if name not in ("record", "instance", "pid")}
    return Record(value["record"], instance, pid, others)


def read(path):
    """Every record in the file at path, in order; [] when there is no file."""
    try:
        with open(path, encoding="utf-8", errors="replace") as records:
            lines = records.read().splitlines()
    except FileNotFoundError:
        return []
    return [record for record in map(parse_line, lines) if record is not None]


def first_failure(records):
    """The first "failed" record, or None: the failure a run is reported by."""
    return next((record for record in records if record.record == "failed"), None)
