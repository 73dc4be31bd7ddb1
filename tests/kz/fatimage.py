"""A FAT12/FAT16 image as raw bytes, for checking what the disk wiper did: the layout from
the boot sector, sectors, clusters and FAT entries."""

import struct

# The suite takes 16-bit FAT entries from the highest cluster number 4080 on.
FAT16_MAX_CLUSTER = 4080


class FatImage:
    def __init__(self, path):
        self.path = path
        with open(path, "rb") as f:
            self.data = f.read()
        (self.bytes_per_sector, self.sectors_per_cluster, self.reserved, self.fat_count,
         self.root_entries, total16, _media, self.fat_sectors) = struct.unpack_from(
            "<HBHBHHBH", self.data, 11)
        self.total_sectors = total16 or struct.unpack_from("<I", self.data, 32)[0]
        self.first_root_sector = self.reserved + self.fat_count * self.fat_sectors
        root_bytes = self.root_entries * 32
        self.first_data_sector = (self.first_root_sector
                                  + (root_bytes + self.bytes_per_sector - 1) // self.bytes_per_sector)
        self.cluster_bytes = self.bytes_per_sector * self.sectors_per_cluster
        clusters = (self.total_sectors - self.first_data_sector) // self.sectors_per_cluster
        self.max_cluster = clusters + 1
        self.fat16 = self.max_cluster >= FAT16_MAX_CLUSTER

    def reload(self):
        with open(self.path, "rb") as f:
            self.data = f.read()
        return self

    def sector(self, n):
        start = n * self.bytes_per_sector
        return self.data[start:start + self.bytes_per_sector]

    def cluster_sector(self, cluster):
        return (cluster - 2) * self.sectors_per_cluster + self.first_data_sector

    def cluster(self, cluster):
        start = self.cluster_sector(cluster) * self.bytes_per_sector
        return self.data[start:start + self.cluster_bytes]

    def fat_copy_sector(self, copy):
        return self.reserved + copy * self.fat_sectors

    def fat_copy(self, copy=0):
        start = self.fat_copy_sector(copy) * self.bytes_per_sector
        return self.data[start:start + self.fat_sectors * self.bytes_per_sector]

    def root(self):
        start = self.first_root_sector * self.bytes_per_sector
        return self.data[start:self.first_data_sector * self.bytes_per_sector]

    def system_area(self):
        """Sectors 1 to first_data_sector - 1."""
        return self.data[self.bytes_per_sector:self.first_data_sector * self.bytes_per_sector]

    def fat_get(self, n, copy=0):
        fat = self.fat_copy(copy)
        if self.fat16:
            return struct.unpack_from("<H", fat, 2 * n)[0]
        word = struct.unpack_from("<H", fat, 3 * n // 2)[0]
        return word >> 4 if n & 1 else word & 0xFFF

    def fat_set(self, n, value):
        """Sets entry n in every FAT copy, in the file."""
        data = bytearray(self.data)
        for copy in range(self.fat_count):
            start = self.fat_copy_sector(copy) * self.bytes_per_sector
            if self.fat16:
                struct.pack_into("<H", data, start + 2 * n, value & 0xFFFF)
                continue
            offset = start + 3 * n // 2
            word = struct.unpack_from("<H", data, offset)[0]
            value12 = value & 0xFFF
            word = (word & 0x000F) | (value12 << 4) if n & 1 else (word & 0xF000) | value12
            struct.pack_into("<H", data, offset, word)
        self._store(data)

    def write_cluster(self, n, content):
        data = bytearray(self.data)
        start = self.cluster_sector(n) * self.bytes_per_sector
        data[start:start + self.cluster_bytes] = content
        self._store(data)

    def _store(self, data):
        with open(self.path, "r+b") as f:
            f.write(data)
        self.data = bytes(data)

    def bad_mark(self):
        return 0xFFF7 if self.fat16 else 0xFF7

    def free_clusters(self):
        return [n for n in range(2, self.max_cluster + 1) if self.fat_get(n) == 0]
