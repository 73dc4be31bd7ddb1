"""A small read-only view of a FAT12/FAT16 image, for checking what SX left on the disk:
the directory entries (erased ones included) and the clusters of each file."""

import struct

ENTRY_SIZE = 32


class Entry:
    def __init__(self, raw, offset):
        self.raw = raw
        self.offset = offset          # of the entry in the image
        self.name = raw[0:11]
        self.attribute = raw[11]
        self.time, self.date, self.cluster, self.size = struct.unpack_from("<HHHI", raw, 22)

    @property
    def erased(self):
        return self.name[0] == 0xE5

    @property
    def text_name(self):
        base = self.name[0:8].decode("latin-1").rstrip()
        ext = self.name[8:11].decode("latin-1").rstrip()
        return base + ("." + ext if ext else "")


class FatView:
    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        d = self.data
        self.bytes_per_sector = struct.unpack_from("<H", d, 11)[0]
        self.sectors_per_cluster = d[13]
        reserved = struct.unpack_from("<H", d, 14)[0]
        fats = d[16]
        root_entries = struct.unpack_from("<H", d, 17)[0]
        fat_sectors = struct.unpack_from("<H", d, 22)[0]
        total = struct.unpack_from("<H", d, 19)[0] or struct.unpack_from("<I", d, 32)[0]
        self.fat_offset = reserved * self.bytes_per_sector
        self.root_offset = (reserved + fats * fat_sectors) * self.bytes_per_sector
        self.root_entries = root_entries
        root_sectors = (root_entries * ENTRY_SIZE + self.bytes_per_sector - 1) // self.bytes_per_sector
        self.first_data_sector = reserved + fats * fat_sectors + root_sectors
        self.cluster_size = self.sectors_per_cluster * self.bytes_per_sector
        clusters = (total - self.first_data_sector) // self.sectors_per_cluster
        self.fat16 = clusters >= 4085

    def fat_entry(self, cluster):
        if self.fat16:
            return struct.unpack_from("<H", self.data, self.fat_offset + 2 * cluster)[0]
        pair = struct.unpack_from("<H", self.data, self.fat_offset + cluster * 3 // 2)[0]
        return (pair >> 4) if cluster & 1 else (pair & 0xFFF)

    def chain(self, start):
        end = 0xFFF8 if self.fat16 else 0xFF8
        clusters = []
        cluster = start
        while 2 <= cluster < end and len(clusters) < 70000:
            clusters.append(cluster)
            cluster = self.fat_entry(cluster)
        return clusters

    def cluster_sector(self, cluster):
        return self.first_data_sector + (cluster - 2) * self.sectors_per_cluster

    def cluster_bytes(self, cluster):
        start = self.cluster_sector(cluster) * self.bytes_per_sector
        return self.data[start:start + self.cluster_size]

    def _entries(self, offsets):
        out = []
        for offset in offsets:
            raw = self.data[offset:offset + ENTRY_SIZE]
            if raw[0] == 0:
                break
            out.append(Entry(raw, offset))
        return out

    def root(self):
        return self._entries(self.root_offset + i * ENTRY_SIZE for i in range(self.root_entries))

    def directory(self, path):
        """The entries of a directory given as "SUB/DEEP" ("" for the root)."""
        entries = self.root()
        for part in [p for p in path.split("/") if p]:
            found = [e for e in entries if not e.erased and e.text_name == part.upper()]
            if not found:
                raise KeyError(path)
            offsets = []
            for cluster in self.chain(found[0].cluster):
                start = self.cluster_sector(cluster) * self.bytes_per_sector
                offsets.extend(start + i * ENTRY_SIZE for i in range(self.cluster_size // ENTRY_SIZE))
            entries = self._entries(offsets)
        return entries

    def file(self, path):
        """The live entry of a file ("SUB/NAME.EXT")."""
        directory, _, name = path.rpartition("/")
        for e in self.directory(directory):
            if not e.erased and e.text_name == name.upper() and not e.attribute & 0x18:
                return e
        raise KeyError(path)
