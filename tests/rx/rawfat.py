"""Raw access to a FAT12/FAT16 image for the recovery tests: the layout from the BPB, FAT
entries, directory entries and their bytes, so that a test can look at what a run changed
and build damaged volumes (loops, clusters out of range, absurd sizes)."""

import struct


class RawFat:
    def __init__(self, path):
        self.path = path
        with open(path, "rb") as f:
            boot = f.read(512)
        (self.bytes_per_sector, self.sectors_per_cluster, self.reserved, self.fat_count,
         self.root_entries, total16, _media, self.fat_sectors) = struct.unpack_from(
            "<HBHBHHBH", boot, 11)
        total32 = struct.unpack_from("<I", boot, 32)[0]
        self.total_sectors = total16 or total32
        self.first_root_sector = self.reserved + self.fat_count * self.fat_sectors
        root_bytes = self.root_entries * 32
        self.root_sectors = (root_bytes + self.bytes_per_sector - 1) // self.bytes_per_sector
        self.first_data_sector = self.first_root_sector + self.root_sectors
        self.cluster_bytes = self.bytes_per_sector * self.sectors_per_cluster
        clusters = (self.total_sectors - self.first_data_sector) // self.sectors_per_cluster
        self.max_cluster = clusters + 1
        # The suite takes 16-bit entries from the highest cluster number 4080 on.
        self.fat16 = self.max_cluster >= 4080

    # ---- bytes ----
    def read(self, offset, length):
        with open(self.path, "rb") as f:
            f.seek(offset)
            return f.read(length)

    def write(self, offset, data):
        with open(self.path, "r+b") as f:
            f.seek(offset)
            f.write(data)

    def sector_offset(self, sector):
        return sector * self.bytes_per_sector

    def cluster_sector(self, cluster):
        return (cluster - 2) * self.sectors_per_cluster + self.first_data_sector

    def cluster_offset(self, cluster):
        return self.sector_offset(self.cluster_sector(cluster))

    def image(self):
        with open(self.path, "rb") as f:
            return f.read()

    # ---- FAT ----
    def fat_copy(self, i=0):
        start = self.sector_offset(self.reserved + i * self.fat_sectors)
        return self.read(start, self.fat_sectors * self.bytes_per_sector)

    def fat_get(self, n, copy=0):
        fat = self.fat_copy(copy)
        if self.fat16:
            return struct.unpack_from("<H", fat, 2 * n)[0]
        word = struct.unpack_from("<H", fat, 3 * n // 2)[0]
        value = word >> 4 if n & 1 else word & 0xFFF
        return value | 0xF000 if value >= 0xFF0 else value

    def fat_set(self, n, value):
        """Sets entry n in every FAT copy."""
        for i in range(self.fat_count):
            start = self.sector_offset(self.reserved + i * self.fat_sectors)
            if self.fat16:
                self.write(start + 2 * n, struct.pack("<H", value & 0xFFFF))
                continue
            offset = start + 3 * n // 2
            word = struct.unpack("<H", self.read(offset, 2))[0]
            value12 = value & 0xFFF
            word = (word & 0x000F) | (value12 << 4) if n & 1 else (word & 0xF000) | value12
            self.write(offset, struct.pack("<H", word))

    def chain(self, start, limit=None):
        """The clusters of a chain from `start`, up to its end mark (at most `limit`)."""
        limit = limit or self.max_cluster
        out = []
        cluster = start
        while 2 <= cluster <= self.max_cluster and len(out) < limit:
            out.append(cluster)
            cluster = self.fat_get(cluster)
        return out

    def free_clusters(self):
        return [n for n in range(2, self.max_cluster + 1) if self.fat_get(n) == 0]

    # ---- directories ----
    def directory_offsets(self, start=0):
        """Image offsets of every 32-byte entry of the root (start 0) or of a subdirectory."""
        if start == 0:
            base = self.sector_offset(self.first_root_sector)
            return [base + 32 * i for i in range(self.root_entries)]
        out = []
        for cluster in self.chain(start):
            base = self.cluster_offset(cluster)
            out += [base + 32 * i for i in range(self.cluster_bytes // 32)]
        return out

    def entries(self, start=0):
        """(offset, Entry) for every slot of a directory, end mark and later slots included."""
        return [(offset, Entry(self.read(offset, 32))) for offset in self.directory_offsets(start)]

    def entry(self, name11, start=0):
        """The first entry whose 11 name bytes equal name11 (bytes or text, first byte E5h for
        an erased one): (offset, Entry)."""
        if isinstance(name11, str):
            name11 = name11.encode("latin-1")
        for offset, entry in self.entries(start):
            if entry.name11 == name11:
                return offset, entry
        raise KeyError(name11)

    def directory_start(self, name11):
        """The start cluster of a directory of the root."""
        return self.entry(name11)[1].start

    def set_entry_field(self, offset, field, value):
        fmt, position = Entry.FIELDS[field]
        self.write(offset + position, struct.pack(fmt, value))


class Entry:
    FIELDS = {"attribute": ("<B", 11), "time": ("<H", 22), "date": ("<H", 24),
              "start": ("<H", 26), "size": ("<I", 28)}

    def __init__(self, raw):
        self.raw = raw
        self.name11 = raw[:11]
        self.attribute = raw[11]
        self.time, self.date, self.start, self.size = struct.unpack_from("<HHHI", raw, 22)

    def __repr__(self):
        return "Entry(%r, attr=%02X, start=%d, size=%d)" % (self.name11, self.attribute,
                                                           self.start, self.size)
