"""The comment file NOTELO.NQ as the tests see it: an encoder and a decoder written
from its layout, independent of the program, to build fixtures and to check the bytes the
program writes.

    header: "KQVX\\0", int16 record_count, uint16 checksum, 128 bytes of slot bits
    record: 12 bytes of entry name, 65 bytes of comment, each zero-terminated when shorter
"""

import struct

HEADER = 137
RECORD = 77
ERASED = 0xE5


def checksum(first7, slot_bits):
    return (sum(first7) + sum(slot_bits)) & 0xFFFF


def slot_bits_of(in_use):
    bits = bytearray(128)
    for slot, used in enumerate(in_use):
        if used:
            bits[slot // 8] |= 0x80 >> (slot % 8)
    return bytes(bits)


def field(data, size):
    data = data if isinstance(data, bytes) else data.encode("latin-1")
    return data[:size].ljust(size, b"\0")


def record(name, comment, erased=False):
    raw = bytearray(field(name, 12) + field(comment, 65))
    if erased:
        raw[0] = ERASED
    return bytes(raw)


def build(records, count=None, bits=None, fix_checksum=True, stored_checksum=None):
    """The bytes of a comment file. `records` is a list of (name, comment) or
    (name, comment, erased); the slot bits follow the erased marks unless given."""
    raws = [record(*r) for r in records]
    if bits is None:
        bits = slot_bits_of([raw[0] != ERASED for raw in raws])
    count = len(raws) if count is None else count
    first7 = b"KQVX\0" + struct.pack("<h", count)
    value = checksum(first7, bits) if stored_checksum is None else stored_checksum
    return first7 + struct.pack("<H", value) + bits + b"".join(raws)


class CommentFile:
    """A decoded comment file."""

    def __init__(self, data):
        if len(data) < HEADER:
            raise ValueError("a comment file has a 137-byte header")
        self.data = data
        self.signature = data[:5]
        self.count = struct.unpack_from("<h", data, 5)[0]
        self.checksum = struct.unpack_from("<H", data, 7)[0]
        self.bits = data[9:HEADER]
        self.records = [data[HEADER + RECORD * n:HEADER + RECORD * (n + 1)]
                        for n in range(max(self.count, 0))]

    def checksum_ok(self):
        return self.checksum == checksum(self.data[:7], self.bits)

    def bit(self, slot):
        return bool(self.bits[slot // 8] & (0x80 >> (slot % 8)))

    @staticmethod
    def text(raw):
        return raw.split(b"\0", 1)[0].decode("latin-1")

    def name(self, slot):
        return self.text(self.records[slot][:12])

    def comment(self, slot):
        return self.text(self.records[slot][12:])

    def erased(self, slot):
        return self.records[slot][0] == ERASED

    def live(self):
        """{name: comment} of the live records, the first of two equal names winning."""
        out = {}
        for slot in range(self.count):
            if not self.erased(slot) and self.name(slot) not in out:
                out[self.name(slot)] = self.comment(slot)
        return out

    def consistent(self):
        """Length, checksum and slot bits agree with the records."""
        return (len(self.data) == HEADER + RECORD * self.count and self.checksum_ok()
                and all(self.bit(s) == (not self.erased(s)) for s in range(self.count))
                and not any(self.bit(s) for s in range(self.count, 1024)))


def read(path):
    with open(path, "rb") as f:
        return CommentFile(f.read())


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)
