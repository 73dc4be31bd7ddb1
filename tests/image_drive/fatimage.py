"""FAT images for the image-drive tests: made with mkfs.fat (and a partition table written
here), read raw (the layout from the BPB, FAT entries, directory entries), and the DOSOPS
runs that drive our DOS services over them."""

import os
import struct
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "harness"))
import dosharness as h  # noqa: E402


def mkfs(path, size_kb, fat_bits, *extra):
    """A fresh image of `size_kb` KB made by mkfs.fat (one head, one sector a track, so
    that the volume has exactly the sectors asked for)."""
    if os.path.exists(path):
        os.remove(path)
    subprocess.run(["mkfs.fat", "-C", "-F", str(fat_bits), "-g", "1/1", "-i", "12345678"]
                   + list(extra) + [str(path), str(size_kb)],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return str(path)


def mtools(*args, check=True):
    proc = subprocess.run(list(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          env=dict(os.environ, MTOOLS_SKIP_CHECK="1", MTOOLS_NO_VFAT="0"))
    if check and proc.returncode != 0:
        raise AssertionError("%s failed: %s" % (args, proc.stderr.decode("latin-1")))
    return proc


def put(image, data, target, work):
    """Copies bytes into the image with mcopy (target in DOS form, "DIR/NAME.TXT")."""
    source = os.path.join(work, "mcopy-source")
    with open(source, "wb") as f:
        f.write(data)
    mtools("mcopy", "-o", "-i", image, source, "::/" + target)


def partitioned_disk(path, partitions, total_sectors):
    """A disk image of `total_sectors` 512-byte sectors with an MBR holding
    [(type, first, sectors)]; gives the path. The partitions are left empty."""
    with open(path, "wb") as f:
        f.truncate(total_sectors * 512)
        mbr = bytearray(512)
        for i, (ptype, first, sectors) in enumerate(partitions):
            struct.pack_into("<B3sB3sII", mbr, 446 + 16 * i, 0, b"\0\0\0", ptype, b"\0\0\0",
                             first, sectors)
        mbr[510:512] = b"\x55\xaa"
        f.write(mbr)
    return path


def mkfs_partition(path, first, sectors, fat_bits):
    """Makes a FAT volume inside partition space of a disk image."""
    subprocess.run(["mkfs.fat", "-F", str(fat_bits), "-g", "1/1", "-i", "12345678",
                    "--offset", str(first), path, str(sectors // 2)],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


class Raw:
    """The on-disk structures of a FAT12/FAT16 volume at byte offset `base` of a file."""

    def __init__(self, path, base=0):
        self.path = path
        self.base = base
        boot = self.read(0, 512)
        (self.bps, self.spc, self.reserved, self.fats, self.root_entries, total16, _media,
         self.fat_sectors) = struct.unpack_from("<HBHBHHBH", boot, 11)
        self.total = total16 or struct.unpack_from("<I", boot, 32)[0]
        self.first_root = self.reserved + self.fats * self.fat_sectors
        self.first_data = self.first_root + (self.root_entries * 32 + self.bps - 1) // self.bps
        self.cluster_bytes = self.bps * self.spc
        self.clusters = (self.total - self.first_data) // self.spc
        self.max_cluster = self.clusters + 1
        self.fat16 = self.clusters >= 4085

    def read(self, offset, length):
        with open(self.path, "rb") as f:
            f.seek(self.base + offset)
            return f.read(length)

    def write(self, offset, data):
        with open(self.path, "r+b") as f:
            f.seek(self.base + offset)
            f.write(data)

    def dpb(self, drive):
        """The 18 bytes of the drive parameter block this volume should give."""
        shift = self.spc.bit_length() - 1
        return struct.pack("<BBHBBHBHHHBH", drive, 0, self.bps, self.spc - 1, shift,
                           self.reserved, self.fats, self.root_entries, self.first_data,
                           self.max_cluster, self.fat_sectors, self.first_root)

    # ---- the FAT ----
    def fat(self, copy=0):
        return self.read((self.reserved + copy * self.fat_sectors) * self.bps,
                         self.fat_sectors * self.bps)

    def fat_entry(self, n, fat=None):
        fat = fat if fat is not None else self.fat()
        if self.fat16:
            return struct.unpack_from("<H", fat, 2 * n)[0]
        word = struct.unpack_from("<H", fat, 3 * n // 2)[0]
        return (word >> 4) if n & 1 else (word & 0xFFF)

    def set_fat_entry(self, n, value):
        for copy in range(self.fats):
            start = (self.reserved + copy * self.fat_sectors) * self.bps
            if self.fat16:
                self.write(start + 2 * n, struct.pack("<H", value))
            else:
                at = 3 * n // 2
                word = struct.unpack("<H", self.read(start + at, 2))[0]
                word = ((word & 0x000F) | (value << 4)) if n & 1 else ((word & 0xF000) | value)
                self.write(start + at, struct.pack("<H", word & 0xFFFF))

    def free_clusters(self):
        fat = self.fat()
        return sum(1 for n in range(2, self.max_cluster + 1) if self.fat_entry(n, fat) == 0)

    def chain(self, first):
        fat = self.fat()
        out = []
        c = first
        while 2 <= c <= self.max_cluster and len(out) <= self.clusters:
            out.append(c)
            c = self.fat_entry(c, fat)
        return out

    def cluster_offset(self, c):
        return (self.first_data + (c - 2) * self.spc) * self.bps

    # ---- directories ----
    def dir_slots(self, start=0):
        """[(byte offset, 32 bytes)] of every slot of the root (0) or a subdirectory."""
        if start == 0:
            base = self.first_root * self.bps
            data = self.read(base, self.root_entries * 32)
            return [(base + i, data[i:i + 32]) for i in range(0, len(data), 32)]
        out = []
        for c in self.chain(start):
            base = self.cluster_offset(c)
            data = self.read(base, self.cluster_bytes)
            out += [(base + i, data[i:i + 32]) for i in range(0, len(data), 32)]
        return out

    def entry(self, name11, start=0):
        """(offset, 32 bytes) of the live short entry with this 11-byte name, or None."""
        for offset, e in self.dir_slots(start):
            if e[0] == 0:
                return None
            if e[0] != 0xE5 and e[11] != 0x0F and e[:11] == name11:
                return offset, e
        return None

    def slot_at(self, offset):
        return self.read(offset, 32)


def form(name):
    """The 11-byte directory form of an 8.3 name."""
    base, _, ext = name.partition(".")
    return (base.ljust(8) + ext.ljust(3)).encode("latin-1")


def start_cluster(e):
    return struct.unpack_from("<H", e, 26)[0]


def entry_size(e):
    return struct.unpack_from("<I", e, 28)[0]


def dosops(program, *groups, drives=None, bad=None, env=None):
    """One DOSOPS run of the operation groups; gives (Result, output lines)."""
    args = []
    for group in groups:
        args += list(group) + ["--"]
    extra = {"PC_SCREEN": "virtual"}
    extra.update(env or {})
    result = h.run(program, args, drives=drives, bad=bad, env=extra, timeout=60)
    return result, result.out.splitlines()
