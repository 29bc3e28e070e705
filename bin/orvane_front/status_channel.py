"""The status channel of orvane.so: the file ORVANE_STATUS names, to which
each filter instance appends one line per record. Read as it grows.
(Placeholder format until the filter's own record format is settled.)
"""


class Record:
    def __init__(self, instance, kind, fields):
        self.instance = instance
        self.kind = kind  # "up", "failed", "end"
        self.fields = fields
        self.code = int(fields.get("code", "1")) if fields.get("code", "1").isdigit() else 1
        self.message = fields.get("message", "")
        self.frames = int(fields["frames"]) if fields.get("frames", "").isdigit() else 0


class Reader:
    def __init__(self, path):
        self._path = path
        self._offset = 0
        self._pending = b""

    def read(self):
        """The records appended since the last call."""
        try:
            with open(self._path, "rb") as status:
                status.seek(self._offset)
                data = status.read()
        except FileNotFoundError:
            return []
        self._offset += len(data)
        *lines, self._pending = (self._pending + data).split(b"\n")
        return [record for record in map(_parse, lines) if record is not None]


def _parse(raw):
    text = raw.decode("utf-8", "replace")
    parts = text.split(" ", 2)
    if len(parts) < 2:
        return None
    fields = {}
    rest = parts[2] if len(parts) > 2 else ""
    if "message=" in rest:
        rest, _, message = rest.partition("message=")
        fields["message"] = message
    for item in rest.split():
        key, _, value = item.partition("=")
        fields[key] = value
    return Record(parts[0], parts[1], fields)
