"""exFAT volumes as image drives: made by mkfs.exfat, written and deleted through exfat-fuse
on a loop device, checked by fsck.exfat -n and dump.exfat. The drive's layout, free space and
absolute sectors below the file system; the dirty flag of a run; the DOS view (aliases,
searches in directory order, the file services); NQ and SX as a user runs them; damaged
volumes."""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "harness"))
import dosharness as h  # noqa: E402
import exfat  # noqa: E402

PROGRAMS = h.program_arguments(["dosops", "nq", "sx", "dosdrives"])
DOSOPS = PROGRAMS["dosops"]


def data_of(size, seed):
    return bytes((i * 7 + seed * 13 + i // 251) & 0xFF for i in range(size))


class Boot:
    """The fields of an exFAT boot sector, read here as the referee of the drive's layout."""

    def __init__(self, volume):
        b = exfat.read_volume(volume, 0, 512)
        (self.volume_length, self.fat_offset, self.fat_length, self.heap_offset,
         self.cluster_count, self.root_cluster, _serial, _revision, self.flags,
         self.sector_shift, self.cluster_shift, self.fat_count, _drive,
         self.percent) = struct.unpack_from("<QIIIIIIHHBBBBB", b, 72)
        self.bytes_per_sector = 1 << self.sector_shift
        self.sectors_per_cluster = 1 << self.cluster_shift


def dosops(*groups, drives, bad=None):
    args = []
    for group in groups:
        args += [str(word) for word in group] + ["--"]
    r = h.run(DOSOPS, args, drives=drives, bad=bad, env={"PC_SCREEN": "virtual"}, timeout=300)
    return r, r.out.splitlines()


def xdpb(boot, drive, next_free, free):
    """The 61 bytes of 7302h on an exFAT volume."""
    shift = boot.cluster_shift
    mask = min(boot.sectors_per_cluster - 1, 255)
    first_root = boot.heap_offset + (boot.root_cluster - 2) * boot.sectors_per_cluster
    head = struct.pack("<BBHBBHBHHHHHIBBIHHH", drive, 0, boot.bytes_per_sector, mask, shift,
                       min(boot.fat_offset, 0xFFFF), boot.fat_count, 0, min(boot.heap_offset, 0xFFFF),
                       min(boot.cluster_count + 1, 0xFFFF), 0, min(first_root, 0xFFFF), 0, 0xF8, 0, 0,
                       min(next_free, 0xFFFF), free & 0xFFFF, free >> 16)
    return head + struct.pack("<HHHIIIII", 0, 0xFFFF, 0xFFFF, boot.heap_offset, boot.cluster_count + 1,
                              boot.fat_length, boot.root_cluster, next_free)


class ExfatTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="exfat-test-")
        self.image = os.path.join(self.work, "card.img")

    def tearDown(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def host(self, name, data):
        path = os.path.join(self.work, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def need_fuse(self):
        reason = exfat.fuse_usable()
        if reason:
            self.skipTest(reason)

    def need_loop(self):
        reason = exfat.loop_usable()
        if reason:
            self.skipTest(reason)

    def assert_clean(self, volume):
        code, report = exfat.fsck(volume)
        self.assertEqual(code, 0, report)

    def flags(self, volume):
        return struct.unpack("<H", exfat.read_volume(volume, 106, 2))[0]


class BelowTheFileSystem(ExfatTest):
    """What the tools that work below the file system get: 7302h, 7303h, 4409h, absolute
    sectors relative to the volume in the packet form, the disk reset, the dirty flag."""

    def volumes(self):
        yield "64 MB", exfat.make_volume(self.image, 64 << 20)
        if exfat.loop_usable() is None:
            yield "64 MB of 4 KB sectors in MBR", exfat.make_volume(self.image, 64 << 20, sector_bytes=4096,
                                                                    table="mbr")
            yield "8 GB in GPT", exfat.make_volume(self.image, 8 << 30, table="gpt")

    def test_layout_and_free_space(self):
        for what, volume in self.volumes():
            with self.subTest(what):
                boot = Boot(volume)
                r, lines = dosops(["xdpb", 1], ["xfree", 1], ["free", 1], ["dpb", 1], ["ioctl", 1],
                                  drives={"A": volume.setting})
                self.assertEqual(r.err, "")
                free = exfat.free_clusters(volume)
                expected = xdpb(boot, 0, 2, 0xFFFFFFFF)
                self.assertEqual(lines[0], "xdpb 0000 " + " ".join("%02x" % b for b in expected))
                self.assertEqual(lines[1], "xfree 0000 %d %d %d %d" % (
                    boot.sectors_per_cluster, free, boot.bytes_per_sector, boot.cluster_count))
                cluster = boot.sectors_per_cluster * boot.bytes_per_sector
                self.assertEqual(lines[2], "free 0000 %d %d %d %d" % (
                    32768 // boot.bytes_per_sector, min(free * cluster // 32768, 0xFFFF),
                    boot.bytes_per_sector, min(boot.cluster_count * cluster // 32768, 0xFFFF)))
                self.assertEqual(lines[3], "dpb 00ff" + " 00" * 18)
                self.assertEqual(lines[4], "ioctl 0000 0000")

    def test_absolute_sectors_and_the_dirty_flag(self):
        for what, volume in self.volumes():
            with self.subTest(what):
                boot = Boot(volume)
                bps = boot.bytes_per_sector
                last = boot.volume_length - 1
                mark = data_of(2 * bps, 5)
                source = self.host("mark", mark)
                got = os.path.join(self.work, "got")
                boot0 = os.path.join(self.work, "boot0")
                before = exfat.read_volume(volume, 0, 24 * bps)
                r, lines = dosops(["lwrite", 0, last - 1, source], ["lread", 0, 0, 1, boot0],
                                  ["lread", 0, last - 1, 2, got], ["lread", 0, last + 1, 1, got + "2"],
                                  ["lwrite", 0, last, source], ["sread", 0, 0, 1, got + "3"],
                                  ["reset"], drives={"A": volume.setting})
                self.assertEqual(r.err, "")
                # The last two sectors of the volume; none past its end; the 16-bit form
                # refused as on large volumes, even where the volume's sectors would fit it.
                self.assertEqual(lines, ["lwrite 0000", "lread 0000", "lread 0000", "lread 0408",
                                         "lwrite 0408", "sread 0207", "reset"])
                with open(got, "rb") as f:
                    self.assertEqual(f.read(), mark)
                # A transfer that meets the end moves the sectors before it.
                self.assertEqual(exfat.read_volume(volume, (last - 1) * bps, 2 * bps), mark[:bps] * 2)
                # The first write of the run set VolumeDirty; the end cleared it; no other
                # byte of the boot region changed.
                with open(boot0, "rb") as f:
                    seen = f.read()
                self.assertEqual(struct.unpack_from("<H", seen, 106)[0] & 2, 2)
                self.assertEqual(exfat.read_volume(volume, 0, 24 * bps), before)
                self.assertEqual(self.flags(volume) & 2, 0)
                self.assert_clean(volume)

    def test_a_volume_found_dirty_stays_dirty(self):
        volume = exfat.make_volume(self.image, 64 << 20)
        flags = self.flags(volume)
        exfat.write_volume(volume, 106, struct.pack("<H", flags | 2))
        r, lines = dosops(["put", self.host("a", b"x"), "A:\\A.TXT"], drives={"A": volume.setting})
        self.assertEqual(lines, ["put 0000 1"])
        self.assertEqual(self.flags(volume), flags | 2)

    def test_a_run_that_only_reads_writes_nothing(self):
        volume = exfat.make_volume(self.image, 64 << 20)
        with open(self.image, "rb") as f:
            before = f.read()
        r, lines = dosops(["ls", "A:\\*.*", "37"], ["xfree", 1], ["lread", 0, 0, 4, os.devnull],
                          drives={"A": volume.setting})
        self.assertEqual(lines[0], "ls 0012")
        with open(self.image, "rb") as f:
            self.assertEqual(f.read(), before)


if __name__ == "__main__":
    h.main()
