"""A reader of OVF 2.0 files for the tests, written from the format's rules
and not from Velmorin's writer, so that the two can disagree.

The rules it holds a file to:
- the first line is "# OOMMF OVF 2.0";
- header lines are "# key: value" (keys without regard to case, spaces
  around both ignored); "##" starts a comment; a line of "#" alone is empty;
- "# Segment count: N", then N segments, each "# Begin: Segment",
  "# Begin: Header" ... "# End: Header", one data block, "# End: Segment";
- a rectangular mesh's header holds title, meshtype, meshunit, xmin ... zmax,
  valuedim, valuelabels, valueunits, xbase ... zbase, xnodes ... znodes and
  xstepsize ... zstepsize;
- data is "# Begin: Data Text" (whitespace-separated numbers) or
  "# Begin: Data Binary 8" (little-endian doubles right after that line's
  newline, the first the check value 123456789012345.0) or "Binary 4"
  (singles, check value 1234567.0), closed by the matching "# End: Data ..."
  on a line of its own (after a line end that follows binary data);
- values run x fastest, then y, then z, valuedim numbers per point.
"""

import struct

import numpy as np

REQUIRED_KEYS = (
    ["title", "meshtype", "meshunit"]
    + [a + "min" for a in "xyz"]
    + [a + "max" for a in "xyz"]
    + ["valuedim", "valuelabels", "valueunits"]
    + [a + "base" for a in "xyz"]
    + [a + "nodes" for a in "xyz"]
    + [a + "stepsize" for a in "xyz"]
)

CHECK_VALUES = {8: 123456789012345.0, 4: 1234567.0}


class OvfError(ValueError):
    pass


class Segment:
    def __init__(self, header, descriptions, representation, data):
        self.header = header  # lower-case key -> value text
        self.descriptions = descriptions  # the "Desc" lines
        self.representation = representation  # "text", "binary 8", "binary 4"
        self.data = data  # (znodes, ynodes, xnodes, valuedim) float64

    def number(self, key):
        return float(self.header[key])

    def nodes(self):
        return tuple(int(self.header[a + "nodes"]) for a in "xyz")


class _Cursor:
    def __init__(self, data):
        self.data = data
        self.at = 0

    def line(self):
        if self.at >= len(self.data):
            raise OvfError("the file ends early")
        end = self.data.find(b"\n", self.at)
        if end < 0:
            end = len(self.data)
        text = self.data[self.at : end].decode("utf-8")
        self.at = end + 1
        return text.rstrip("\r")

    def take(self, count):
        if self.at + count > len(self.data):
            raise OvfError("the binary data ends early")
        chunk = self.data[self.at : self.at + count]
        self.at += count
        return chunk


def _header_line(text):
    """(key, value) of a '#' line, or None for an empty or comment line."""
    if not text.startswith("#"):
        raise OvfError("not a header line: %r" % text)
    body = text[1:]
    if body.startswith("#"):
        return None
    comment = body.find("##")
    if comment >= 0:
        body = body[:comment]
    if not body.strip():
        return None
    if ":" not in body:
        raise OvfError("a header line without a key: %r" % text)
    key, value = body.split(":", 1)
    return key.strip().lower(), value.strip()


def _next_entry(cursor):
    while True:
        entry = _header_line(cursor.line())
        if entry is not None:
            return entry


def _expect(cursor, key, value):
    got = _next_entry(cursor)
    if got[0] != key or got[1].lower() != value.lower():
        raise OvfError("expected '# %s: %s', found %r" % (key, value, got))


def _read_segment(cursor):
    _expect(cursor, "begin", "segment")
    _expect(cursor, "begin", "header")
    header, descriptions = {}, []
    while True:
        key, value = _next_entry(cursor)
        if key == "end" and value.lower() == "header":
            break
        if key == "desc":
            descriptions.append(value)
            continue
        if key in header:
            raise OvfError("header key given twice: " + key)
        header[key] = value
    missing = [k for k in REQUIRED_KEYS if k not in header]
    if missing:
        raise OvfError("missing header keys: " + ", ".join(missing))
    if header["meshtype"] != "rectangular":
        raise OvfError("not a rectangular mesh")
    dim = int(header["valuedim"])
    if len(header["valuelabels"].split()) != dim or len(header["valueunits"].split()) != dim:
        raise OvfError("valuelabels or valueunits do not have valuedim entries")
    nodes = [int(header[a + "nodes"]) for a in "xyz"]
    count = nodes[0] * nodes[1] * nodes[2] * dim

    key, value = _next_entry(cursor)
    words = value.lower().split()
    if key != "begin" or words[:1] != ["data"]:
        raise OvfError("expected the data block, found %r" % ((key, value),))
    representation = " ".join(words[1:])
    if representation == "text":
        numbers = []
        while True:
            text = cursor.line()
            if text.startswith("#"):
                entry = _header_line(text)
                if entry is None:
                    continue
                if entry[0] == "end" and entry[1].lower() == "data text":
                    break
                raise OvfError("unexpected line in the data: %r" % text)
            numbers.extend(float(word) for word in text.split())
        values = np.array(numbers, dtype=np.float64)
    elif representation in ("binary 8", "binary 4"):
        size = int(representation.split()[1])
        form = "<d" if size == 8 else "<f"
        (check,) = struct.unpack(form, cursor.take(size))
        if check != CHECK_VALUES[size]:
            raise OvfError("the check value is %r" % check)
        values = np.frombuffer(cursor.take(size * count), dtype=form).astype(np.float64)
        if cursor.data[cursor.at : cursor.at + 1] == b"\n":  # the data's own line end
            cursor.at += 1
        _expect(cursor, "end", "data " + representation)
    else:
        raise OvfError("unknown data representation: " + representation)
    if values.size != count:
        raise OvfError("%d values, expected %d" % (values.size, count))
    _expect(cursor, "end", "segment")
    data = values.reshape(nodes[2], nodes[1], nodes[0], dim)
    return Segment(header, descriptions, representation, data)


def read_ovf(path_or_bytes):
    """The segments of an OVF 2.0 file (a path or its bytes)."""
    if isinstance(path_or_bytes, (bytes, bytearray)):
        data = bytes(path_or_bytes)
    else:
        with open(path_or_bytes, "rb") as f:
            data = f.read()
    cursor = _Cursor(data)
    if cursor.line().strip() != "# OOMMF OVF 2.0":
        raise OvfError("not an OVF 2.0 file")
    key, value = _next_entry(cursor)
    if key != "segment count":
        raise OvfError("expected the segment count")
    segments = [_read_segment(cursor) for _ in range(int(value))]
    if cursor.at < len(data) and data[cursor.at :].strip():
        raise OvfError("bytes after the last segment")
    return segments
