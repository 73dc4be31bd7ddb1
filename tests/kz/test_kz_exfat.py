"""KZ on exFAT volumes: made by mkfs.exfat, files written and deleted through exfat-fuse on a
loop device, whole images and MBR and GPT partitions, 512-byte and 4 KB sectors, 64 MB to
128 GB (sparse; the large ones mostly taken by a file of holes written below the file
system, so that their free space is small).  The erased data space: every cluster the bitmap
marks free holds the value afterwards, every used one and every sector outside the heap is
as it was.  The entire disk: the boot region untouched, no byte of an old file anywhere, and
an empty volume that fsck.exfat -n finds clean and exfat-fuse takes new files on; in
government mode the value everywhere but the boot region.  Output exact, as on FAT32."""

import os
import sys
import unittest

import test_kz as base  # reads --kz
from test_kz import CLEAR, DURING, KzCase, content, heading, number, summary, value_text

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "harness"))
import exfat  # noqa: E402
from rawexfat import RawExfat  # noqa: E402

SECRET = b"SECRET"
# What a large volume keeps free: the rest goes to a file of holes.
LARGE_FREE_BYTES = 24 << 20


class ExfatKzCase(KzCase):
    def setUp(self):
        super().setUp()
        reason = exfat.fuse_usable()
        if reason:
            self.skipTest(reason)

    def filled(self, size, **options):
        """A volume with kept files (one in a subdirectory), two erased files of distinctive
        bytes, and on a large volume a file of holes over all but LARGE_FREE_BYTES."""
        vol = exfat.make_volume(self.path(), size, label="CARD", **options)
        kept = {"kept.txt": content(b"KEPT", 5000), "Photos/Long name photo.jpg": content(b"PHOTO", 70000)}
        with exfat.mounted(vol) as root:
            os.mkdir(os.path.join(root, "Photos"))
            for name, data in [("secret one.doc", content(SECRET, 150000)), ("kept.txt", kept["kept.txt"]),
                               ("Photos/Long name photo.jpg", kept["Photos/Long name photo.jpg"]),
                               ("secret two.doc", content(SECRET, 9000))]:
                with open(os.path.join(root, name), "wb") as f:
                    f.write(data)
            os.remove(os.path.join(root, "secret one.doc"))
            os.remove(os.path.join(root, "secret two.doc"))
        raw = RawExfat(vol)
        if size > 1 << 30:
            # The free clusters lie after those in use: keep the last ones of them free.
            erased = [c for s in raw.sets(raw.root_cluster) if s.erased for c in s.clusters()]
            first = max([raw.highest_used()] + erased) + 64
            keep = LARGE_FREE_BYTES // raw.cluster_bytes
            raw.add_file("holes.bin", first, raw.cluster_count + 2 - first - keep)
            self.assertEqual(exfat.fsck(vol)[0], 0, exfat.fsck(vol)[1])
        return vol, kept

    def assert_kept(self, vol, kept):
        code, report = exfat.fsck(vol)
        self.assertEqual(code, 0, report)
        with exfat.mounted(vol) as root:
            for name, data in kept.items():
                with open(os.path.join(root, name), "rb") as f:
                    self.assertEqual(f.read(), data, name)

    def free_clusters(self, raw, size):
        """The free clusters, highest first."""
        return raw.free_list()

    def assert_no_secret(self, vol):
        with open(vol.image, "rb") as f:
            f.seek(vol.offset)
            left = vol.size
            tail = b""
            while left > 0:
                block = f.read(min(left, 64 << 20))
                if not block:
                    break
                if block.count(b"\0") == len(block):
                    tail = b""
                else:
                    self.assertNotIn(SECRET + b"-", tail + block)
                    tail = block[-16:]
                left -= len(block)


class ErasedSpace(ExfatKzCase):
    def test_free_clusters_hold_the_value_and_nothing_else_changes(self):
        for what, options in exfat.TOOL_VOLUMES:
            with self.subTest(what):
                size = options["size"]
                vol, kept = self.filled(**options)
                raw = RawExfat(vol)
                free = self.free_clusters(raw, size)
                secrets = [c for s in raw.sets(raw.root_cluster) if s.erased for c in s.clusters()]
                self.assertTrue(set(secrets) <= set(free))
                heap_start = raw.heap_offset * raw.sector_bytes
                system = raw.read(0, heap_start)
                used = [c for c in range(2, 200) if raw.used(c)]
                used_bytes = {c: raw.cluster(c) for c in used}

                r = self.kz(vol.setting, ["A:", "/E", "/LOG", "/V7"])
                self.assertEqual(r.out, summary(erased=True, value=7) + "y\r\n" + DURING + heading(True) + "Done\r\n")
                self.assertEqual(r.code, 0)
                after = RawExfat(vol)
                fill = b"\x07" * raw.cluster_bytes
                self.assertEqual([c for c in free if after.cluster(c) != fill], [])
                self.assertEqual([c for c in used if after.cluster(c) != used_bytes[c]], [])
                # The boot region as it was (the dirty flag set and cleared again), the FAT too.
                self.assertEqual(after.read(0, heap_start), system)
                self.assert_kept(vol, kept)
                if size <= 1 << 30:
                    self.assert_no_secret(vol)
                os.remove(vol.image)

    def test_progress_counts_down_the_free_clusters_with_commas(self):
        vol, _ = self.filled(64 << 20)
        raw = RawExfat(vol)
        free = self.free_clusters(raw, 64 << 20)
        self.assertGreater(free[0], 9999)
        r = self.kz(vol.setting, ["a:", "/E"])
        expected = "".join("\r%s  \b\b" % number(c) for c in free) + CLEAR
        self.assertEqual(r.out, summary(erased=True) + "y\r\n" + DURING + heading(True) + expected + "Done\r\n")
        self.assertEqual(r.code, 0)

    def test_government_rules_on_the_free_clusters(self):
        vol, kept = self.filled(64 << 20)
        raw = RawExfat(vol)
        free = self.free_clusters(raw, 64 << 20)
        r = self.kz(vol.setting, ["A:", "/E", "/G", "/V9", "/LOG", "/R2"])
        one = ("Writing 1's\r\nWriting 0's\r\nWriting %s\r\nReading and verifying %s\r\nDone\r\n"
               % (value_text(9), value_text(9)))
        self.assertEqual(r.out, summary(erased=True, government=True, value=9, count=2) + "y\r\n" + DURING
                         + heading(True, 1, 2) + one + heading(True, 2, 2) + one)
        self.assertEqual(r.code, 0)
        after = RawExfat(vol)
        self.assertEqual([c for c in free if after.cluster(c) != b"\x09" * raw.cluster_bytes], [])
        self.assert_kept(vol, kept)
        self.assert_no_secret(vol)

    def test_a_damaged_main_boot_region_gives_way_to_its_backup(self):
        vol, kept = self.filled(64 << 20)
        raw = RawExfat(vol)
        # A byte of an extended boot sector: the main region's checksum no longer holds.
        raw.write(2 * 512 + 100, b"\x5a")
        boot = raw.read(0, 24 * 512)
        free = self.free_clusters(raw, 64 << 20)
        r = self.kz(vol.setting, ["A:", "/E", "/LOG"])
        self.assertEqual(r.out, summary(erased=True) + "y\r\n" + DURING + heading(True) + "Done\r\n")
        self.assertEqual(r.code, 0)
        after = RawExfat(vol)
        self.assertEqual(after.read(0, 24 * 512), boot)
        self.assertEqual([c for c in free if after.cluster(c) != bytes(raw.cluster_bytes)], [])

    def test_a_full_volume_has_no_erased_data_space(self):
        vol = exfat.make_volume(self.path(), 64 << 20)
        raw = RawExfat(vol)
        first = max(c for c in range(2, 100) if raw.used(c)) + 1
        raw.add_file("full.bin", first, raw.cluster_count + 2 - first)
        before = base.read(vol.image)
        r = self.kz(vol.setting, ["A:", "/E", "/LOG"])
        self.assertEqual(r.out, summary(erased=True) + "y\r\n" + DURING + heading(True)
                         + "\r\nNo erased data space on this disk\r\n")
        self.assertEqual(r.code, 0)
        self.assertEqual(base.read(vol.image), before)


class EntireDisk(ExfatKzCase):
    SMALL = [("64 MB", dict(size=64 << 20)),
             ("64 MB of 4 KB sectors in a GPT partition", dict(size=64 << 20, sector_bytes=4096, table="gpt")),
             ("64 MB of 32 KB clusters in an MBR partition", dict(size=64 << 20, cluster_bytes=32768, table="mbr"))]

    def test_leaves_an_empty_usable_volume_with_its_label(self):
        for what, options in self.SMALL:
            with self.subTest(what):
                vol, _ = self.filled(**options)
                raw = RawExfat(vol)
                boot = raw.read(0, 24 * raw.sector_bytes)
                label = [e for e in raw.entries(raw.root_cluster) if e[0] == 0x83]
                r = self.kz(vol.setting, ["A:", "/LOG", "/V7"])
                self.assertEqual(r.out, summary(value=7) + "y\r\n" + DURING + heading(False) + "Done\r\n")
                self.assertEqual(r.code, 0)
                self.assert_no_secret(vol)
                after = RawExfat(vol)
                self.assertEqual(after.read(0, 24 * raw.sector_bytes), boot)
                code, report = exfat.fsck(vol)
                self.assertEqual(code, 0, report)
                self.assertIn("directories 1, files 0", report)
                self.assertEqual([e for e in after.entries(after.root_cluster) if e[0] == 0x83], label)
                self.assertEqual(after.sets(after.root_cluster), [])
                kept = set(after.chain(after.bitmap_cluster)) | {after.root_cluster}
                upcase = [e for e in after.entries(after.root_cluster) if e[0] == 0x82][0]
                kept |= set(after.chain(int.from_bytes(upcase[20:24], "little")))
                self.assertEqual(exfat.free_clusters(vol), raw.cluster_count - len(kept))
                fill = b"\x07" * raw.cluster_bytes
                self.assertEqual([c for c in range(2, raw.cluster_count + 2)
                                  if c not in kept and after.cluster(c) != fill], [])
                # The FAT region and the sectors around it are zeros but for the kept chains.
                fat_area = after.read(24 * raw.sector_bytes, (raw.fat_offset - 24) * raw.sector_bytes)
                self.assertEqual(fat_area.count(b"\0"), len(fat_area))
                with exfat.mounted(vol) as root:
                    with open(os.path.join(root, "new file.txt"), "wb") as f:
                        f.write(b"after the wipe" * 1000)
                code, report = exfat.fsck(vol)
                self.assertEqual(code, 0, report)
                with exfat.mounted(vol) as root:
                    self.assertEqual(os.listdir(root), ["new file.txt"])
                os.remove(vol.image)

    def test_a_root_that_cannot_be_read_is_wiped_all_the_same(self):
        vol, _ = self.filled(64 << 20)
        raw = RawExfat(vol)
        root_sector = raw.heap_offset + (raw.root_cluster - 2) * (raw.cluster_bytes // 512)
        bad = "%d" % root_sector
        before = base.read(vol.image)
        # The erased data space is not known without the bitmap the root names.
        r = self.kz(vol.setting, ["A:", "/E", "/LOG"], bad=bad)
        self.assertEqual(r.out, summary(erased=True) + "y\r\n" + DURING + "Error reading FAT\r\n")
        self.assertEqual(r.code, 1)
        self.assertEqual(base.read(vol.image), before)
        # The entire disk: every cluster but the one that fails, and every system sector.
        r = self.kz(vol.setting, ["A:", "/LOG", "/V7"], bad=bad)
        root = raw.root_cluster
        self.assertEqual(r.out, summary(value=7) + "y\r\n" + DURING + heading(False)
                         + "%s%s cluster: error in writing\r\n" % (number(root), base.suffix(root)) + "Done\r\n")
        self.assertEqual(r.code, 1)
        self.assert_no_secret(vol)
        after = RawExfat(vol)
        system = after.read(24 * 512, (raw.heap_offset - 24) * 512)
        self.assertEqual(system.count(b"\0"), len(system))

    def test_government_rules_leave_the_value_everywhere_but_the_boot_region(self):
        vol, _ = self.filled(64 << 20)
        raw = RawExfat(vol)
        boot = raw.read(0, 24 * 512)
        r = self.kz(vol.setting, ["A:", "/G", "/LOG"])
        self.assertEqual(r.out, summary(government=True, value=0xF6) + "y\r\n" + DURING + heading(False)
                         + "Writing 1's\r\nWriting 0's\r\nWriting hex value 'F6'\r\n"
                         + "Reading and verifying hex value 'F6'\r\nDone\r\n")
        self.assertEqual(r.code, 0)
        data = base.read(vol.image)
        self.assertEqual(data[:24 * 512], boot)
        self.assertEqual(data[24 * 512:].count(b"\xf6"), len(data) - 24 * 512)

    def test_progress_and_the_system_area_as_on_fat32(self):
        vol = exfat.make_volume(self.path(), 64 << 20, cluster_bytes=1 << 20)
        raw = RawExfat(vol)
        r = self.kz(vol.setting, ["A:"])
        clusters = range(raw.cluster_count + 1, 1, -1)
        expected = "".join("\r%s  \b\b" % number(c) for c in clusters) + CLEAR + "System area" + CLEAR
        self.assertEqual(r.out, summary() + "y\r\n" + DURING + heading(False) + expected + "Done\r\n")
        self.assertEqual(exfat.fsck(vol)[0], 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
