"""FAT images for the image-drive tests: made with mkfs.fat (and a partition table written
here), the drive parameter block a volume should give (its layout read raw by the shared
rawfat module), and the DOSOPS runs that drive our DOS services over them."""

import os
import struct
import subprocess
import sys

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


def mkfs_partition(path, first, sectors, fat_bits):
    """Makes a FAT volume inside partition space of a disk image."""
    subprocess.run(["mkfs.fat", "-F", str(fat_bits), "-g", "1/1", "-i", "12345678",
                    "--offset", str(first), path, str(sectors // 2)],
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
