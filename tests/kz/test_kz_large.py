"""KZ on the volumes people have: FAT16 past 65,535 sectors and FAT32 (images made by mkfs.fat,
files written and deleted by mtools), and a FAT32 partition of a disk image.  The erased data
space and the entire disk are wiped as on the small volumes; afterwards no byte of an erased
file is left, the kept files read back with mtype, fsck.fat -n finds the volume clean (FSInfo
included) and a wiped FAT32 disk is an empty volume that takes new files."""

import os
import struct
import subprocess
import sys

import test_kz as base  # reads --kz
from test_kz import DURING, KzCase, content, h, heading, progress, read, summary, CLEAR

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "harness"))
from rawfat import RawFat  # noqa: E402

SECRET = b"SECRET"


mkfs = h.mkfs_fat
fsck_counts = h.fsck_counts


def put(volume, name, data, work):
    source = os.path.join(work, "source")
    with open(source, "wb") as f:
        f.write(data)
    base.tool(["mcopy", "-o", "-i", volume, source, "::/" + name])


class LargeKzCase(KzCase):
    def filled(self, size_kb, bits, *extra):
        """A volume with kept files, a subdirectory and an erased file of distinctive bytes."""
        image = mkfs(self.path(), size_kb, bits, *extra)
        base.tool(["mmd", "-i", image, "::/DIR"])
        kept = {"ONE.TXT": content(b"ONE", 100), "DIR/INNER.BIN": content(b"INNER", 30000),
                "LAST.BIN": content(b"LAST", 9000)}
        put(image, "ONE.TXT", kept["ONE.TXT"], self.dir)
        put(image, "SECRET.DOC", content(SECRET, 150000), self.dir)
        put(image, "DIR/INNER.BIN", kept["DIR/INNER.BIN"], self.dir)
        put(image, "LAST.BIN", kept["LAST.BIN"], self.dir)
        base.tool(["mdel", "-i", image, "::/SECRET.DOC"])
        self.assertIn(SECRET + b"-000001|", read(image))
        return image, kept

    def assert_clean_and_counted(self, image):
        code, report, used, total = fsck_counts(image)
        self.assertEqual(code, 0, report)
        raw = RawFat(image)
        if raw.fat32:
            self.assertEqual(raw.fsinfo()[0], total - used)
        return raw


class ErasedSpace(LargeKzCase):
    VOLUMES = [("64 MB FAT16", 65536, 16, []), ("64 MB FAT32", 65536, 32, []),
               ("300 MB FAT32 of 4 KB clusters", 307200, 32, ["-s", "8"])]

    def test_free_clusters_get_the_value_and_nothing_else_changes(self):
        for what, size_kb, bits, extra in self.VOLUMES:
            with self.subTest(what):
                image, kept = self.filled(size_kb, bits, *extra)
                before = RawFat(image)
                free = set(before.free_clusters())
                used_bytes = {c: before.cluster(c) for c in range(2, before.max_cluster + 1)
                              if c not in free}
                system = before.system_area()
                r = self.kz(image, ["A:", "/E", "/LOG", "/V7"])
                self.assertEqual(r.out, summary(erased=True, value=7) + "y\r\n" + DURING + heading(True)
                                 + "Done\r\n")
                self.assertEqual(r.code, 0)
                self.assertNotIn(SECRET + b"-", read(image))
                after = RawFat(image)
                self.assertEqual(after.system_area(), system)
                fill = b"\x07" * after.cluster_bytes
                self.assertEqual([c for c in free if after.cluster(c) != fill], [])
                self.assertEqual([c for c, b in used_bytes.items() if after.cluster(c) != b], [])
                for name, data in kept.items():
                    self.assertEqual(h.mtype(image, name), data, name)
                self.assert_clean_and_counted(image)

    def test_progress_counts_32_bit_cluster_numbers(self):
        # 512-byte clusters: the highest free clusters lie past 65,535.
        image = mkfs(self.path(), 65536, 32, "-s", "1")
        put(image, "A.TXT", b"a", self.dir)
        raw = RawFat(image)
        free = raw.free_clusters()
        self.assertGreater(free[-1], 100000)
        r = self.kz(image, ["A:", "/E", "/V1"])
        self.assertEqual(r.out, summary(erased=True, value=1) + "y\r\n" + DURING + heading(True)
                         + progress(reversed(free)) + CLEAR + "Done\r\n")
        self.assertIn("\r%s  \b\b" % "{:,}".format(free[-1]), r.out)
        self.assertEqual(r.code, 0)

    def test_a_bad_cluster_past_65535_is_named_in_full(self):
        image = mkfs(self.path(), 65536, 32, "-s", "1")
        raw = RawFat(image)
        bad = 100001
        r = self.kz(image, ["A:", "/E", "/LOG"], bad=str(raw.cluster_sector(bad)))
        self.assertIn("\r\n100,001st cluster: error in writing\r\n", "\r\n" + r.out.split(DURING)[1])
        self.assertEqual(r.code, 1)


class EntireDisk(LargeKzCase):
    def test_fat32_plain_wipe_leaves_an_empty_usable_volume(self):
        image, _ = self.filled(65536, 32)
        before = RawFat(image, snapshot=True)
        r = self.kz(image, ["A:", "/LOG", "/V7"])
        self.assertEqual(r.out, summary(value=7) + "y\r\n" + DURING + heading(False) + "Done\r\n")
        self.assertEqual(r.code, 0)
        after = RawFat(image, snapshot=True)
        self.assertNotIn(SECRET + b"-", after.data)
        self.assertNotIn(b"INNER-", after.data)
        self.assertEqual(after.sector(0), before.sector(0))
        self.assertEqual(after.sector(before.backup_boot_sector), before.sector(before.backup_boot_sector))
        # Every FAT copy: the kept entries 0 and 1, the root's end of chain, zeros.
        fat_bytes = before.fat_sectors * before.bytes_per_sector
        head = before.fat_copy(0)[:8] + struct.pack("<I", 0x0FFFFFFF)
        self.assertEqual(before.root_cluster, 2)
        for copy in range(before.fat_count):
            self.assertEqual(after.fat_copy(copy), head + bytes(fat_bytes - 12), copy)
        self.assertEqual(after.cluster(2), bytes(after.cluster_bytes))
        fill = b"\x07" * after.cluster_bytes
        self.assertEqual([c for c in range(3, after.max_cluster + 1) if after.cluster(c) != fill], [])
        # The reserved sectors: zeros but for the boot record, its copy and FSInfo.
        self.assertEqual(after.fsinfo(), (after.max_cluster - 2, 2))
        for s in range(1, before.reserved):
            if s not in (before.fsinfo_sector, before.backup_boot_sector, before.backup_boot_sector + 1):
                self.assertEqual(after.sector(s), bytes(512), s)
        self.assertEqual(after.sector(before.backup_boot_sector + 1), after.sector(before.fsinfo_sector))
        self.assertEqual(h.mdir(image), [])
        self.assert_clean_and_counted(image)
        # Usable: a new file goes in and reads back.
        put(image, "NEW.TXT", b"a new file", self.dir)
        self.assertEqual(h.mtype(image, "NEW.TXT"), b"a new file")
        self.assert_clean_and_counted(image)

    def test_large_fat16_plain_wipe(self):
        image, _ = self.filled(65536, 16)
        before = RawFat(image, snapshot=True)
        self.assertGreater(before.total_sectors, 65535)
        r = self.kz(image, ["A:", "/LOG"])
        self.assertEqual(r.code, 0)
        after = RawFat(image, snapshot=True)
        self.assertNotIn(SECRET + b"-", after.data)
        fat_bytes = before.fat_sectors * before.bytes_per_sector
        for copy in range(before.fat_count):
            self.assertEqual(after.fat_copy(copy), self.expected_header(before, True) + bytes(fat_bytes - 4))
        self.assertEqual(after.root_area(), bytes(len(after.root_area())))
        self.assertEqual(h.mdir(image), [])
        self.assert_clean_and_counted(image)

    def test_fat32_government_wipe(self):
        image = mkfs(self.path(), 65536, 32)
        put(image, "GONE.TXT", content(SECRET, 5000), self.dir)
        before = RawFat(image, snapshot=True)
        r = self.kz(image, ["A:", "/G", "/V9", "/LOG"])
        self.assertEqual(r.code, 0, r.out)
        self.assertNotIn("Error", r.out)
        after = RawFat(image, snapshot=True)
        self.assertEqual(after.sector(0), before.sector(0))
        self.assertEqual(after.sector(before.backup_boot_sector), before.sector(before.backup_boot_sector))
        for s in range(1, after.first_data_sector):
            if s != before.backup_boot_sector:
                self.assertEqual(after.sector(s), b"\x09" * 512, s)
        fill = b"\x09" * after.cluster_bytes
        self.assertEqual([c for c in range(2, after.max_cluster + 1) if after.cluster(c) != fill], [])


class BadSectors(LargeKzCase):
    """On a large volume a run of clusters or sectors goes in one call; one that fails is
    done again one by one, so the lines are those of the small volumes."""

    def test_government_mode_with_a_bad_cluster_and_a_bad_system_sector(self):
        image = mkfs(self.path(), 65536, 32)
        raw = RawFat(image)
        bad_cluster, bad_sector = 70001, raw.reserved + raw.fat_sectors + 5
        r = self.kz(image, ["A:", "/G", "/LOG"],
                    bad="%d,%d" % (raw.cluster_sector(bad_cluster), bad_sector))
        clusters = range(raw.max_cluster, 1, -1)
        self.assertEqual(r.out, summary(government=True, value=0xF6) + "y\r\n" + DURING + heading(False)
                         + base.government_sequence(0xF6, clusters, True, False, [bad_cluster], [bad_sector])
                         + "Done\r\n")
        self.assertEqual(r.code, 1)
        after = RawFat(image)
        fill = b"\xf6" * after.cluster_bytes
        self.assertEqual([c for c in (2, 70000, 70002, after.max_cluster) if after.cluster(c) != fill], [])


class Partition(LargeKzCase):
    def test_a_fat32_partition_and_nothing_else(self):
        image = self.path()
        with open(image, "wb") as f:
            f.truncate(200 << 20)
        h.require_tool("sfdisk")
        script = "label: dos\nstart=2048, size=64MiB, type=6\nstart=133120, size=80MiB, type=c\n"
        subprocess.run(["sfdisk", "-q", image], input=script.encode(), check=True)
        mkfs(image, 65536, 16, offset=2048)
        mkfs(image, 81920, 32, "-s", "1", offset=133120)
        first = "%s@@%d" % (image, 2048 * 512)
        second = "%s@@%d" % (image, 133120 * 512)
        put(first, "OTHER.TXT", content(b"OTHER", 3000), self.dir)
        put(second, "KEEP.TXT", content(b"KEEP", 3000), self.dir)
        put(second, "GONE.TXT", content(SECRET, 70000), self.dir)
        base.tool(["mdel", "-i", second, "::/GONE.TXT"])
        before = read(image)
        r = self.kz(image + "#2", ["A:", "/E", "/LOG"], drives={"A": image + "#2"})
        self.assertEqual(r.code, 0, r.out)
        after = read(image)
        start, end = 133120 * 512, (133120 + 163840) * 512
        self.assertTrue(after[:start] == before[:start])
        self.assertTrue(after[end:] == before[end:])
        self.assertNotIn(SECRET + b"-", after)
        self.assertEqual(h.mtype(second, "KEEP.TXT"), content(b"KEEP", 3000))
        self.assertEqual(h.mtype(first, "OTHER.TXT"), content(b"OTHER", 3000))


if __name__ == "__main__":
    h.main()
