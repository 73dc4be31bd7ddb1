"""An exFAT volume read and edited below the file system, for the tests that check what RX
and KZ left on the disk or that make on purpose what another implementation may leave (a
deletion that keeps the FAT chain, a large file of holes).

    import exfat, rawexfat
    vol = exfat.make_volume(path, 64 << 20)
    raw = rawexfat.RawExfat(vol)               # the layout from the boot sector
    raw.cluster_bytes, raw.cluster_count, raw.root_cluster
    raw.fat(c), raw.used(c)                    # a FAT entry, a bitmap bit
    for s in raw.sets(raw.root_cluster):       # the entry sets of a directory, erased too
        s.name, s.erased, s.first_cluster, s.data_length, s.contiguous
    raw.erase(s, clear_chain=False)            # what a deleter does: in-use bits and bitmap
    raw.add_file("BIG.BIN", first, count)      # a contiguous file over clusters, bits set

Every read goes to the image as it is at that call. Python 3 standard library only.
"""

import struct

ENTRY = 32


def set_checksum(data):
    """The checksum of an entry set, with the in-use bit of each type as it stands."""
    total = 0
    for i, b in enumerate(data):
        if i in (2, 3):
            continue
        total = (((total & 1) << 15) | (total >> 1)) + b & 0xFFFF
    return total


def name_hash(units):
    """The hash of an up-cased name (ASCII up-casing: the tests name files in ASCII)."""
    total = 0
    for u in units:
        u = ord(chr(u).upper()) if u < 128 else u
        for b in (u & 0xFF, u >> 8):
            total = (((total & 1) << 15) | (total >> 1)) + b & 0xFFFF
    return total


class EntrySet:
    def __init__(self, raw, directory, slot, data):
        self.raw = raw
        self.directory = directory  # the cluster list of the directory
        self.slot = slot
        self.data = bytearray(data)
        self.erased = data[0] == 0x05
        self.attributes = struct.unpack_from("<H", data, 4)[0]
        self.modified = struct.unpack_from("<I", data, 12)[0]
        stream = data[ENTRY:2 * ENTRY]
        self.flags = stream[1]
        self.contiguous = bool(self.flags & 2)
        length = stream[3]
        self.first_cluster = struct.unpack_from("<I", stream, 20)[0]
        self.data_length = struct.unpack_from("<Q", stream, 24)[0]
        units = []
        for k in range(2, len(data) // ENTRY):
            units += struct.unpack_from("<15H", data, k * ENTRY + 2)
        self.name = "".join(chr(u) for u in units[:length])

    def clusters(self):
        """The clusters the set names: its run, or its chain as the FAT holds it."""
        count = -(-self.data_length // self.raw.cluster_bytes)
        if self.contiguous:
            return list(range(self.first_cluster, self.first_cluster + count))
        out, c = [], self.first_cluster
        while len(out) < count and 2 <= c <= self.raw.cluster_count + 1:
            out.append(c)
            c = self.raw.fat(c)
        return out


class RawExfat:
    def __init__(self, volume):
        self.volume = volume
        boot = self.read(0, 512)
        assert boot[3:11] == b"EXFAT   ", "no exFAT boot sector"
        (self.fat_offset, self.fat_length, self.heap_offset, self.cluster_count,
         self.root_cluster) = struct.unpack_from("<5I", boot, 80)
        self.sector_bytes = 1 << boot[108]
        self.cluster_bytes = self.sector_bytes << boot[109]
        self.bitmap_cluster = None
        for e in self.entries(self.root_cluster):
            if e[0] == 0x81:
                self.bitmap_cluster = struct.unpack_from("<I", e, 20)[0]
                break

    # ---- bytes ----
    def read(self, offset, count):
        with open(self.volume.image, "rb") as f:
            f.seek(self.volume.offset + offset)
            return f.read(count)

    def write(self, offset, data):
        with open(self.volume.image, "r+b") as f:
            f.seek(self.volume.offset + offset)
            f.write(data)

    def cluster_offset(self, c):
        return self.heap_offset * self.sector_bytes + (c - 2) * self.cluster_bytes

    def cluster(self, c):
        return self.read(self.cluster_offset(c), self.cluster_bytes)

    # ---- FAT and bitmap ----
    def fat(self, c):
        return struct.unpack("<I", self.read(self.fat_offset * self.sector_bytes + 4 * c, 4))[0]

    def set_fat(self, c, value):
        self.write(self.fat_offset * self.sector_bytes + 4 * c, struct.pack("<I", value))

    def _bit_place(self, c):
        return self.cluster_offset(self.bitmap_cluster) + (c - 2) // 8, (c - 2) % 8

    def bitmap(self):
        """The bitmap's bytes: bit (c - 2) of it for cluster c."""
        return self.read(self.cluster_offset(self.bitmap_cluster), -(-self.cluster_count // 8))

    def free_list(self):
        """Every free cluster, highest first."""
        bits = self.bitmap()
        return [c for c in range(self.cluster_count + 1, 1, -1) if not bits[(c - 2) // 8] >> ((c - 2) % 8) & 1]

    def highest_used(self):
        bits = self.bitmap()
        at = len(bits.rstrip(b"\0")) - 1
        return 2 + at * 8 + bits[at].bit_length() - 1

    def used(self, c):
        place, bit = self._bit_place(c)
        return bool(self.read(place, 1)[0] >> bit & 1)

    def set_used(self, clusters, used):
        for c in clusters:
            place, bit = self._bit_place(c)
            b = self.read(place, 1)[0]
            self.write(place, bytes([b | 1 << bit if used else b & ~(1 << bit)]))

    # ---- directories ----
    def chain(self, first):
        out, c = [], first
        while 2 <= c <= self.cluster_count + 1 and c not in out:
            out.append(c)
            c = self.fat(c)
        return out

    def entries(self, first, clusters=None):
        for c in clusters or self.chain(first):
            data = self.cluster(c)
            for i in range(0, len(data), ENTRY):
                yield data[i:i + ENTRY]

    def _slot_offset(self, clusters, slot):
        per = self.cluster_bytes // ENTRY
        return self.cluster_offset(clusters[slot // per]) + slot % per * ENTRY

    def sets(self, first, clusters=None):
        """The file entry sets of a directory, live (85h) and erased (05h), in order."""
        clusters = clusters or self.chain(first)
        entries = list(self.entries(first, clusters))
        out, i = [], 0
        while i < len(entries):
            e = entries[i]
            if e[0] == 0:
                break
            if e[0] in (0x85, 0x05) and 2 <= e[1] <= 18 and i + e[1] < len(entries):
                out.append(EntrySet(self, clusters, i, b"".join(entries[i:i + e[1] + 1])))
                i += e[1] + 1
                continue
            i += 1
        return out

    def find(self, first, name, erased=None):
        for s in self.sets(first):
            if s.name == name and (erased is None or s.erased == erased):
                return s
        raise KeyError(name)

    def write_set(self, s):
        for k in range(len(s.data) // ENTRY):
            self.write(self._slot_offset(s.directory, s.slot + k), bytes(s.data[k * ENTRY:(k + 1) * ENTRY]))

    def erase(self, s, clear_chain=False):
        """Deletes a file as a deleter does: every in-use bit cleared, its clusters freed in
        the bitmap, and (with clear_chain) its FAT chain set to 0."""
        clusters = s.clusters()
        for k in range(0, len(s.data), ENTRY):
            s.data[k] &= 0x7F
        self.write_set(s)
        self.set_used(clusters, False)
        if clear_chain and not s.contiguous:
            for c in clusters:
                self.set_fat(c, 0)
        s.erased = True

    def seal(self, s):
        """Writes a set whose bytes were changed, its checksum made again as the in-use bits
        would have it (a set that holds, erased or not)."""
        live = bytearray(s.data)
        for k in range(0, len(live), ENTRY):
            live[k] |= 0x80
        struct.pack_into("<H", s.data, 2, set_checksum(bytes(live)))
        self.write_set(s)

    def set_modified(self, s, stamp):
        """Gives a set another modification time (its checksum made again)."""
        struct.pack_into("<I", s.data, 12, stamp)
        s.modified = stamp
        self.seal(s)

    def rename(self, s, name):
        """Gives a live set another name of as many characters: units, hash and checksum."""
        units = [ord(ch) for ch in name]
        assert len(units) == s.data[ENTRY + 3]
        padded = units + [0] * (-len(units) % 15)
        for k in range(len(padded) // 15):
            struct.pack_into("<15H", s.data, (2 + k) * ENTRY + 2, *padded[k * 15:(k + 1) * 15])
        struct.pack_into("<H", s.data, ENTRY + 4, name_hash(units))
        struct.pack_into("<H", s.data, 2, set_checksum(bytes(s.data)))
        s.name = name
        self.write_set(s)

    def make_chained(self, s):
        """Turns a contiguous file into a chained one over the same clusters: the FAT chain
        written, the flag cleared, the checksum made again."""
        clusters = s.clusters()
        for a, b in zip(clusters, clusters[1:] + [0xFFFFFFFF]):
            self.set_fat(a, b)
        s.data[ENTRY + 1] &= ~2 & 0xFF
        s.contiguous = False
        struct.pack_into("<H", s.data, 2, set_checksum(bytes(s.data)))
        self.write_set(s)

    def add_file(self, name, first, count, directory=None):
        """A contiguous file of `count` clusters from `first` in a free slot run of the root:
        its set written whole (checksum and name hash) and its clusters marked used."""
        units = [ord(ch) for ch in name]
        names = -(-len(units) // 15)
        padded = units + [0] * (names * 15 - len(units))
        data = bytearray(ENTRY * (2 + names))
        data[0], data[1] = 0x85, 1 + names
        struct.pack_into("<H", data, 4, 0x20)
        for at in (8, 12, 16):
            struct.pack_into("<I", data, at, 0x5A210000)
        s = ENTRY
        data[s], data[s + 1], data[s + 3] = 0xC0, 0x03, len(units)
        struct.pack_into("<H", data, s + 4, name_hash(units))
        struct.pack_into("<Q", data, s + 8, count * self.cluster_bytes)
        struct.pack_into("<I", data, s + 20, first)
        struct.pack_into("<Q", data, s + 24, count * self.cluster_bytes)
        for k in range(names):
            data[(2 + k) * ENTRY] = 0xC1
            struct.pack_into("<15H", data, (2 + k) * ENTRY + 2, *padded[k * 15:(k + 1) * 15])
        struct.pack_into("<H", data, 2, set_checksum(bytes(data)))
        clusters = self.chain(directory or self.root_cluster)
        entries = list(self.entries(None, clusters))
        slot = next(i for i, e in enumerate(entries) if e[0] == 0)
        assert slot + 2 + names < len(entries), "no room in the directory's clusters"
        for k in range(2 + names):
            self.write(self._slot_offset(clusters, slot + k), bytes(data[k * ENTRY:(k + 1) * ENTRY]))
        place, _ = self._bit_place(first)
        # Whole bytes at once where they can be: a large file of holes is made quickly.
        c = first
        end = first + count
        while c < end:
            if (c - 2) % 8 == 0 and end - c >= 8:
                run = (end - c) // 8
                self.write(self._bit_place(c)[0], b"\xff" * run)
                c += run * 8
            else:
                self.set_used([c], True)
                c += 1
