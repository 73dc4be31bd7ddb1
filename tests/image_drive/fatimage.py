"""FAT images for the image-drive tests: made with mkfs.fat (and a partition table written
here), the drive parameter block a volume should give (its layout read raw by the shared
rawfat module), and the DOSOPS runs that drive our DOS services over them."""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "harness"))
import dosharness as h  # noqa: E402
import rawfat  # noqa: E402,F401  (the tests reach it through this module)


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


def mkfs_partition(path, first, sectors, fat_bits, *extra):
    """Makes a FAT volume inside partition space of a disk image."""
    subprocess.run(["mkfs.fat", "-F", str(fat_bits), "-g", "1/1", "-i", "12345678"] + list(extra)
                   + ["--offset", str(first), path, str(sectors // 2)],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def dpb(raw, drive):
    """The 18 bytes of the drive parameter block the volume of `raw` (a RawFat) should give."""
    shift = raw.sectors_per_cluster.bit_length() - 1
    return struct.pack("<BBHBBHBHHHBH", drive, 0, raw.bytes_per_sector, raw.sectors_per_cluster - 1,
                       shift, raw.reserved, raw.fat_count, raw.root_entries, raw.first_data_sector,
                       raw.max_cluster, raw.fat_sectors, raw.first_root_sector)


def dosops(program, *groups, drives=None, bad=None, env=None):
    """One DOSOPS run of the operation groups; gives (Result, output lines)."""
    args = []
    for group in groups:
        args += list(group) + ["--"]
    extra = {"PC_SCREEN": "virtual"}
    extra.update(env or {})
    result = h.run(program, args, drives=drives, bad=bad, env=extra, timeout=60)
    return result, result.out.splitlines()


class Bpb:
    """The BPB of a boot sector at byte `offset` of an image, read here field by field (FAT32
    fields included), as the referee of the layouts the drive gives."""

    def __init__(self, path, offset=0):
        with open(path, "rb") as f:
            f.seek(offset)
            boot = f.read(512)
        (self.bytes_per_sector, self.sectors_per_cluster, self.reserved, self.fat_count,
         self.root_entries, total16, self.media, fat16) = struct.unpack_from("<HBHBHHBH", boot, 11)
        self.total_sectors = total16 or struct.unpack_from("<I", boot, 32)[0]
        self.fat32 = fat16 == 0
        if self.fat32:
            (self.fat_sectors, self.flags, _version, self.root_cluster, self.fsinfo,
             self.backup_boot) = struct.unpack_from("<IHHIHH", boot, 36)
        else:
            self.fat_sectors, self.flags, self.root_cluster = fat16, 0, 0
            self.fsinfo = self.backup_boot = 0xFFFF
        self.first_root_sector = self.reserved + self.fat_count * self.fat_sectors
        root_sectors = (self.root_entries * 32 + self.bytes_per_sector - 1) // self.bytes_per_sector
        self.first_data_sector = self.first_root_sector + root_sectors
        self.clusters = (self.total_sectors - self.first_data_sector) // self.sectors_per_cluster
        self.max_cluster = self.clusters + 1
        if self.fat32:
            self.first_root_sector = (self.first_data_sector
                                      + (self.root_cluster - 2) * self.sectors_per_cluster)


def ext_dpb(bpb, drive, free=0xFFFFFFFF, next_free=2):
    """The 61 bytes of the extended drive parameter block (7302h) of a volume."""
    def word(value):
        return min(value, 0xFFFF)
    shift = bpb.sectors_per_cluster.bit_length() - 1
    head = struct.pack("<BBHBBHBHHHHHIBBIHHH", drive, 0, bpb.bytes_per_sector,
                       bpb.sectors_per_cluster - 1, shift, bpb.reserved, bpb.fat_count,
                       bpb.root_entries, word(bpb.first_data_sector), word(bpb.max_cluster),
                       0 if bpb.fat32 else bpb.fat_sectors, word(bpb.first_root_sector), 0,
                       bpb.media, 0, 0, word(next_free), free & 0xFFFF, free >> 16)
    return head + struct.pack("<HHHIIIII", bpb.flags, bpb.fsinfo, bpb.backup_boot,
                              bpb.first_data_sector, bpb.max_cluster, bpb.fat_sectors,
                              bpb.root_cluster, next_free)


def hex_bytes(data):
    return " ".join("%02x" % b for b in data)


def sparse_fat32(path, total_sectors, sectors_per_cluster):
    """A FAT32 volume of `total_sectors` 512-byte sectors as a sparse file, written here field
    by field (mkfs.fat would write every FAT sector of a volume of terabytes): 32 reserved
    sectors, FSInfo in sector 1 with its figures unknown, the backup boot sector in 6, two
    FATs as the FAT documents size them, the root directory in cluster 2."""
    reserved, fats = 32, 2
    fat_sectors = -(-(total_sectors - reserved) // ((256 * sectors_per_cluster + fats) // 2))
    with open(path, "wb") as f:
        f.truncate(total_sectors * 512)
        boot = bytearray(512)
        boot[0:11] = b"\xeb\x58\x90mkfs.fat"
        struct.pack_into("<HBHBHHBHHHII", boot, 11, 512, sectors_per_cluster, reserved, fats, 0, 0, 0xF8, 0,
                         63, 255, 0, total_sectors)
        struct.pack_into("<IHHIHH", boot, 36, fat_sectors, 0, 0, 2, 1, 6)
        boot[64:71] = b"\x80\x00\x29\x78\x56\x34\x12"
        boot[71:90] = b"NO NAME    FAT32   "
        boot[510:512] = b"\x55\xaa"
        fsinfo = bytearray(512)
        struct.pack_into("<I", fsinfo, 0, 0x41615252)
        struct.pack_into("<IIII", fsinfo, 484, 0x61417272, 0xFFFFFFFF, 0xFFFFFFFF, 0)
        struct.pack_into("<I", fsinfo, 508, 0xAA550000)
        for sector, data in ((0, boot), (1, fsinfo), (6, boot), (7, fsinfo)):
            f.seek(sector * 512)
            f.write(data)
        for copy in range(fats):
            f.seek((reserved + copy * fat_sectors) * 512)
            f.write(struct.pack("<III", 0x0FFFFFF8, 0x0FFFFFFF, 0x0FFFFFFF))
    return path


class ImageCase(unittest.TestCase):
    """A test with a scratch folder holding `self.image`, and DOSOPS runs on it as drive A.
    A test file sets `program` to the DOSOPS it was given; with `quiet` a run must also write
    nothing to standard error."""

    program = None
    quiet = False

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="imgdrive-")
        self.image = os.path.join(self.work, "disk.img")

    def tearDown(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def host(self, name, data=None):
        """The path of a scratch file, written with `data` when given."""
        path = os.path.join(self.work, name)
        if data is not None:
            with open(path, "wb") as f:
                f.write(data)
        return path

    def run_ops(self, *groups, drives=None, bad=None, env=None):
        result, lines = dosops(self.program, *groups, drives=drives or {"A": self.image}, bad=bad, env=env)
        self.assertEqual(result.code, 0, result)
        if self.quiet:
            self.assertEqual(result.err, "", result)
        return lines
