"""RX on the volumes people have: FAT16 past 65,535 sectors (64 MB, 512 MB, 2 GB), FAT32
(64 MB, 8 GB and 32 GB, as sparse files), a partitioned disk with FAT16 and FAT32 partitions,
and GPT.  mtools writes and erases the files, RX gives them back as a user runs it, and mtype,
mdir and fsck.fat -n referee each result (FSInfo's count of free clusters included)."""

import os
import shutil
import struct
import subprocess
import tempfile
import unittest

import test_rx as base  # reads --rx
from test_rx import data, h, rawfat

RX = base.RX

VOLUMES = h.LARGE_VOLUMES


def mtools(*args, vfat=False):
    return base.mtools(*args, vfat=vfat)


mkfs = h.mkfs_fat
used_and_total = h.fsck_counts


class LargeCase(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="rxlarge-")
        self.image = os.path.join(self.work, "disk.img")

    def tearDown(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def put(self, volume, name, content, vfat=False):
        source = os.path.join(self.work, "source")
        with open(source, "wb") as f:
            f.write(content)
        mtools("mcopy", "-o", "-i", volume, source, "::/" + name, vfat=vfat)

    def erase(self, volume, *names, vfat=False):
        for name in names:
            mtools("mdel", "-i", volume, "::/" + name, vfat=vfat)

    def rx(self, setting, *args, keys=b""):
        return h.run(RX, list(args), drives={"A": setting}, keys=keys, timeout=120)

    def assert_clean(self, volume, raw=None):
        """fsck.fat finds nothing wrong; on FAT32 FSInfo counts the free clusters it counts."""
        code, report, used, total = used_and_total(volume)
        self.assertEqual(code, 0, report)
        self.assertNotIn("uninitialized", report)
        if raw is not None and raw.fat32:
            self.assertEqual(raw.fsinfo()[0], total - used)

    def revived(self, result):
        return result.stdout.count(b"' Revivexed.")

    def rx_leaving_the_image_alone(self, image, *args):
        with open(image, "rb") as f:
            before = f.read()
        r = self.rx(image, *args)
        with open(image, "rb") as f:
            self.assertTrue(f.read() == before)
        return r


class Volumes(LargeCase):
    """Files of every size, in the root and in a subdirectory, one with a long name, come back
    byte for byte on each volume."""

    def test_erased_files_come_back_byte_exact(self):
        for what, size_kb, bits, extra in VOLUMES:
            with self.subTest(what):
                self.check_volume(mkfs(self.image, size_kb, bits, *extra))

    def check_volume(self, image):
        mtools("mmd", "-i", image, "::/SUB")
        files = {"KEEP.BIN": data(3000, 1), "BIG.BIN": data(200000, 2), "TINY.TXT": data(1, 3),
                 "MID.DAT": data(70000, 4), "SUB/IN1.DAT": data(5000, 5),
                 "SUB/IN2.DAT": data(40000, 6), "SUB/STAYS.DAT": data(100, 7)}
        for name, content in files.items():
            self.put(image, name, content)
        self.put(image, "A report of many words.txt", data(9000, 8), vfat=True)
        erased = ["BIG.BIN", "TINY.TXT", "MID.DAT", "SUB/IN1.DAT", "SUB/IN2.DAT"]
        self.erase(image, *erased)
        self.erase(image, "A report of many words.txt", vfat=True)
        raw = rawfat.RawFat(image)
        (long_short,) = [e for _, e in raw.entries() if e.erased and e.attribute == 0x20
                         and e.name11.endswith(b"TXT") and b"~" in e.name11]
        free_before = raw.fsinfo()[0] if raw.fat32 else None

        r = self.rx(image, "A:\\", "/A")
        self.assertEqual((r.code, self.revived(r)), (0, 4), r)
        r = self.rx(image, "A:\\SUB", "/A")
        self.assertEqual((r.code, self.revived(r)), (0, 2), r)

        for name in erased:
            directory, _, base_name = name.rpartition("/")
            back = (directory + "/" if directory else "") + "A" + base_name[1:]
            self.assertEqual(h.mtype(image, back), files[name], back)
        short = "A" + rawfat.Entry(long_short, 0).text_name[1:]
        self.assertEqual(h.mtype(image, short), data(9000, 8))
        self.assertEqual(h.mtype(image, "KEEP.BIN"), files["KEEP.BIN"])
        self.assertEqual(sorted(h.mdir(image, "/SUB")),
                         ["::/SUB/AN1.DAT", "::/SUB/AN2.DAT", "::/SUB/STAYS.DAT"])
        raw = rawfat.RawFat(image)
        self.assert_clean(image, raw)
        if raw.fat32:
            taken = sum(-(-len(files[n]) // raw.cluster_bytes) for n in erased)
            taken += -(-9000 // raw.cluster_bytes)
            free, hint = raw.fsinfo()
            self.assertEqual(free, free_before - taken)
            self.assertTrue(2 <= hint <= raw.max_cluster and raw.fat_get(hint) != 0)
            self.assertEqual(raw.fat_copy(0), raw.fat_copy(1))


class Fat32Starts(LargeCase):
    """Start clusters past 65,535, whose high word lies at offset 20 of the entry."""

    def high_volume(self):
        """64 MB FAT32 of 512-byte clusters, a 35 MB file first, so the next start past 65,535."""
        image = mkfs(self.image, 65536, 32, "-s", "1")
        self.put(image, "FILLER.BIN", bytes(35000000))
        self.put(image, "HIGH.DAT", data(70000, 1))
        self.put(image, "LOW.DAT", data(1000, 2))
        self.erase(image, "HIGH.DAT")
        raw = rawfat.RawFat(image)
        offset, entry = raw.entry(b"\xe5IGH    DAT")
        self.assertGreaterEqual(entry.start_high, 1)
        self.assertGreater(raw.start_of(entry), 65535)
        return image, offset, entry

    def test_a_start_cluster_past_65535_comes_back(self):
        image, _, entry = self.high_volume()
        r = self.rx(image, "A:", "/A")
        self.assertEqual((r.code, self.revived(r)), (0, 1), r)
        self.assertEqual(h.mtype(image, "AIGH.DAT"), data(70000, 1))
        raw = rawfat.RawFat(image)
        self.assertEqual(raw.chain(raw.start_of(raw.entry(b"AIGH    DAT")[1]))[0], raw.start_of(entry))
        self.assert_clean(image, raw)

    def test_a_deleter_that_cleared_the_high_word(self):
        # The low word names a cluster of the filler, in use; the one 65,536 clusters on is
        # free and holds data: the file's start, whose high word the entry gets back.
        image, offset, entry = self.high_volume()
        raw = rawfat.RawFat(image)
        raw.set_entry_field(offset, "start_high", 0)
        self.assertNotEqual(raw.fat_get(raw.entry(b"\xe5IGH    DAT")[1].start), 0)
        r = self.rx(image, "A:", "/A")
        self.assertEqual((r.code, self.revived(r)), (0, 1), r)
        self.assertEqual(h.mtype(image, "AIGH.DAT"), data(70000, 1))
        raw = rawfat.RawFat(image)
        self.assertEqual(raw.start_of(raw.entry(b"AIGH    DAT")[1]), raw.start_of(entry))
        self.assert_clean(image, raw)


class ClearedHighWords(LargeCase):
    """100 MB FAT32 of 512-byte clusters: a 40,000,000-byte file at cluster 3 and a photo at
    cluster 78,128 just after it, both erased and their high words cleared, so that the
    photo's entry names cluster 12,592, inside the big file's freed data."""

    def volume(self, photo):
        image = mkfs(self.image, 102400, 32, "-s", "1")
        self.put(image, "PIG.BIN", data(40000000, 1))
        self.put(image, "PHOTO.JPG", photo)
        raw = rawfat.RawFat(image)
        self.assertEqual(raw.start_of(raw.entry(b"PHOTO   JPG")[1]), 78128)
        self.erase(image, "PIG.BIN", "PHOTO.JPG")
        raw = rawfat.RawFat(image)
        for name in (b"\xe5IG     BIN", b"\xe5HOTO   JPG"):
            raw.set_entry_field(raw.entry(name)[0], "start_high", 0)
        return image, raw

    def test_the_photo_comes_back_from_its_own_cluster_and_the_big_file_is_refused(self):
        photo = b"\xff\xd8\xff\xe0" + data(300000 - 6, 2) + b"\xff\xd9"
        image, raw = self.volume(photo)
        _, pig = raw.entry(b"\xe5IG     BIN")
        _, jpg = raw.entry(b"\xe5HOTO   JPG")
        r = self.rx(image, "A:", "/A")
        self.assertEqual(r.code, 0, r)
        self.assertEqual(r.stdout, base.summary("A:\\", "*.*", 2, 1) + base.EXPLAIN_AUTOMATIC +
                         base.automatic_turn(jpg, "A") + base.listing(pig) + base.UNTOLD)
        self.assertEqual(h.mtype(image, "AHOTO.JPG"), photo)
        raw = rawfat.RawFat(image)
        _, back = raw.entry(b"AHOTO   JPG")
        self.assertEqual((back.start_high, back.start), (1, 78128 - 65536))
        self.assertEqual(raw.slot(raw.entry(b"\xe5IG     BIN")[0]), pig)
        self.assert_clean(image, raw)

    def test_on_a_loop_device(self):
        # The same volume as a block device, as a card in a reader is.
        if os.geteuid() != 0 or shutil.which("losetup") is None or not os.path.exists("/dev/loop-control"):
            self.skipTest("loop devices need root and losetup")
        photo = b"\xff\xd8\xff\xe0" + data(300000 - 6, 2) + b"\xff\xd9"
        image, raw = self.volume(photo)
        _, pig = raw.entry(b"\xe5IG     BIN")
        proc = subprocess.run(["losetup", "-f", "--show", image], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if proc.returncode != 0:
            self.skipTest("losetup cannot attach a loop device here: " + proc.stderr.decode().strip())
        device = proc.stdout.decode().strip()
        try:
            r = self.rx(device, "A:", "/A")
        finally:
            subprocess.run(["losetup", "-d", device], stderr=subprocess.DEVNULL)
        self.assertEqual(r.code, 0, r)
        self.assertTrue(r.stdout.endswith(base.listing(pig) + base.UNTOLD), r.stdout)
        self.assertEqual(h.mtype(image, "AHOTO.JPG"), photo)
        self.assert_clean(image)

    def test_content_that_fits_no_candidate_is_refused_and_nothing_written(self):
        # The photo's bytes do not begin as a JPEG's: neither cluster is evidence.
        image, _ = self.volume(data(300000, 2))
        r = self.rx_leaving_the_image_alone(image, "A:", "/A")
        self.assertEqual(r.code, 0, r)
        self.assertIn(b"Number that can be Revivexed: 0", r.stdout)

    def test_asked_the_same_way(self):
        photo = b"\xff\xd8\xff\xe0" + data(300000 - 6, 2) + b"\xff\xd9"
        image, raw = self.volume(photo)
        _, pig = raw.entry(b"\xe5IG     BIN")
        r = self.rx(image, "A:", keys=b"yp ")
        self.assertEqual(r.code, 0, r)
        self.assertTrue(r.stdout.endswith(base.listing(pig) + base.UNTOLD + base.PRESS_ANY_KEY +
                                          base.CRLF), r.stdout)
        self.assertEqual(h.mtype(image, "PHOTO.JPG"), photo)
        self.assert_clean(image)


class TwinStarts(LargeCase):
    """Two files of one type 65,536 clusters apart, both erased with their high words cleared:
    each entry names the same two clusters, and both begin with the type's signature."""

    def volume(self, first, second):
        image = mkfs(self.image, 102400, 32, "-s", "1")
        self.put(image, "ONE." + first[0], first[1])
        one = -(-len(first[1]) // 512)
        self.put(image, "FILL.BIN", data((65536 - one) * 512, 9))
        self.put(image, "TWO." + second[0], second[1])
        raw = rawfat.RawFat(image)
        self.assertEqual(raw.start_of(raw.entry(rawfat.name11("TWO." + second[0]))[1]), 3 + 65536)
        self.erase(image, "ONE." + first[0], "TWO." + second[0])
        raw = rawfat.RawFat(image)
        for name in ("\xe5NE." + first[0], "\xe5WO." + second[0]):
            raw.set_entry_field(raw.entry(rawfat.name11(name))[0], "start_high", 0)
        return image

    def test_the_end_marks_tell_two_photos_apart(self):
        one = b"\xff\xd8\xff\xe0" + data(70000, 1) + b"\xff\xd9"
        two = b"\xff\xd8\xff\xe0" + data(20000, 2) + b"\xff\xd9"
        image = self.volume(("JPG", one), ("JPG", two))
        r = self.rx(image, "A:", "/A")
        self.assertEqual((r.code, self.revived(r)), (0, 2), r)
        self.assertEqual(h.mtype(image, "ANE.JPG"), one)
        self.assertEqual(h.mtype(image, "AWO.JPG"), two)
        self.assert_clean(image)

    def test_two_files_without_an_end_mark_are_both_refused(self):
        image = self.volume(("BMP", b"BM" + data(70000, 1)), ("BMP", b"BM" + data(20000, 2)))
        r = self.rx_leaving_the_image_alone(image, "A:", "/A")
        self.assertEqual(r.code, 0, r)
        self.assertIn(b"Number that can be Revivexed: 0", r.stdout)


class EmptyAndLowFiles(LargeCase):
    def test_an_empty_file_and_a_text_below_65536_on_a_volume_past_it(self):
        # 64 MB of 512-byte clusters: 131,000 clusters, so every low word has two candidates.
        image = mkfs(self.image, 65536, 32, "-s", "1")
        self.put(image, "EMPTY.DAT", b"")
        self.put(image, "NOTE.TXT", data(2000, 1))
        self.erase(image, "EMPTY.DAT", "NOTE.TXT")
        raw = rawfat.RawFat(image)
        _, empty = raw.entry(b"\xe5MPTY   DAT")
        _, note = raw.entry(b"\xe5OTE    TXT")
        r = self.rx(image, "A:", "/A")
        self.assertEqual(r.stdout, base.summary("A:\\", "*.*", 2, 1) + base.EXPLAIN_AUTOMATIC +
                         base.automatic_turn(note, "A") + base.listing(empty) + base.NOT_POSSIBLE)
        self.assertEqual(h.mtype(image, "AOTE.TXT"), data(2000, 1))
        self.assert_clean(image)


class FewClusters(LargeCase):
    def test_fat32_of_at_most_65536_clusters_takes_the_start_the_entry_names(self):
        # 4 KB clusters on 262,650 KB: 65,530 clusters, so a low word names one cluster only;
        # a .JPG that holds no JPEG comes back as on any volume.
        image = mkfs(self.image, 262650, 32, "-s", "8")
        raw = rawfat.RawFat(image)
        self.assertLessEqual(raw.max_cluster - 1, 65536)
        self.put(image, "NOTJPEG.JPG", data(9000, 1))
        self.erase(image, "NOTJPEG.JPG")
        raw = rawfat.RawFat(image)
        _, entry = raw.entry(b"\xe5OTJPEG JPG")
        r = self.rx(image, "A:", "/A")
        self.assertEqual(r.stdout, base.summary("A:\\", "*.*", 1, 1) + base.EXPLAIN_AUTOMATIC +
                         base.automatic_turn(entry, "A"))
        self.assertEqual(h.mtype(image, "AOTJPEG.JPG"), data(9000, 1))
        self.assert_clean(image)


class FsinfoCounts(LargeCase):
    """FSInfo's free count after RX, as the next run reads it: lowered by the clusters taken
    when it was a count, and written back as unknown (FFFFFFFFh) when it was none (unknown,
    or larger than the volume's clusters, which the file system takes for unknown)."""

    def test_a_count_out_of_range_is_written_back_as_unknown(self):
        for stored in (None, 0xFFFFFFFF, 0x7FFFFFFF):
            with self.subTest(stored=stored):
                image = mkfs(self.image, 65536, 32, "-s", "1")
                self.put(image, "GONE.DAT", data(5000, 1))
                self.erase(image, "GONE.DAT")
                raw = rawfat.RawFat(image)
                free = raw.fsinfo()[0]
                if stored is not None:
                    raw.write(raw.fsinfo_sector * raw.bytes_per_sector + 488, struct.pack("<I", stored))
                r = self.rx(image, "A:\\", "/A")
                self.assertEqual((r.code, self.revived(r)), (0, 1), r)
                self.assertEqual(h.mtype(image, "AONE.DAT"), data(5000, 1))
                expected = free - 10 if stored is None else 0xFFFFFFFF
                self.assertEqual(rawfat.RawFat(image).fsinfo()[0], expected)
                code, report, _, _ = used_and_total(image)
                self.assertEqual(code, 0, report)


class NoRoom(LargeCase):
    def test_a_file_larger_than_the_free_space_leaves_the_disk_alone(self):
        image = mkfs(self.image, 65536, 32)
        self.put(image, "HUGE.BIN", data(5000, 1))
        self.erase(image, "HUGE.BIN")
        raw = rawfat.RawFat(image)
        offset, _ = raw.entry(b"\xe5UGE    BIN")
        raw.set_entry_field(offset, "size", 0xFFFFFFFF)
        r = self.rx_leaving_the_image_alone(image, "A:", "/A")
        self.assertEqual(r.code, 1, r)
        self.assertIn(b"This disk has no more space to assign to the erased files", r.stdout)


class Mirroring(LargeCase):
    def test_only_the_active_fat_is_written_when_the_copies_are_not_mirrored(self):
        image = mkfs(self.image, 65536, 32)
        self.put(image, "GONE.BIN", data(20000, 1))
        self.erase(image, "GONE.BIN")
        with open(image, "r+b") as f:
            f.seek(40)
            f.write(struct.pack("<H", 0x0081))  # not mirrored; copy 1 is the active one
        raw = rawfat.RawFat(image)
        copy0 = raw.fat_copy(0)
        r = self.rx(image, "A:", "/A")
        self.assertEqual((r.code, self.revived(r)), (0, 1), r)
        raw = rawfat.RawFat(image)
        self.assertEqual(raw.fat_copy(0), copy0)
        start = raw.start_of(raw.entry(b"AONE    BIN")[1])
        self.assertEqual(raw.fat_get(start, copy=0), 0)  # copy 0 still has it free
        chain = [start]
        while True:
            nxt = raw.fat_get(chain[-1], copy=1)
            if not 2 <= nxt <= raw.max_cluster:
                break
            chain.append(nxt)
        self.assertEqual(len(chain), -(-20000 // raw.cluster_bytes))
        self.assertEqual(raw.fat_get(chain[-1], copy=1), 0x0FFFFFFF)


class Partitions(LargeCase):
    """A disk of FAT16 and FAT32 partitions (MBR, primary and logical) and a GPT disk: RX
    works on the partition named and nothing outside it changes."""

    def check_partition(self, setting, first, others):
        volume = "%s@@%d" % (self.image, first * 512)
        self.put(volume, "PART.DAT", data(30000, first))
        self.put(volume, "STAY.DAT", data(100, 1))
        self.erase(volume, "PART.DAT")
        with open(self.image, "rb") as f:
            before = f.read()
        r = self.rx(setting, "A:", "/A")
        self.assertEqual((r.code, self.revived(r)), (0, 1), r)
        self.assertEqual(h.mtype(volume, "AART.DAT"), data(30000, first))
        code, report, _, _ = used_and_total(volume, self.work)
        self.assertEqual(code, 0, report)
        with open(self.image, "rb") as f:
            after = f.read()
        for start, end in others:
            self.assertTrue(after[start * 512:end * 512] == before[start * 512:end * 512],
                            (setting, start, end))

    def test_mbr_partitions(self):
        with open(self.image, "wb") as f:
            f.truncate(300 << 20)
        h.require_tool("sfdisk")
        script = ("label: dos\nstart=2048, size=64MiB, type=6\nstart=133120, type=5\n"
                  "start=135168, size=80MiB, type=c\n")
        subprocess.run(["sfdisk", "-q", self.image], input=script.encode(), check=True)
        mkfs(self.image, 65536, 16, offset=2048)
        mkfs(self.image, 81920, 32, "-s", "1", offset=135168)
        self.check_partition(self.image + "#1", 2048, [(0, 2048), (133120, 300 << 11)])
        self.check_partition(self.image + "#5", 135168, [(0, 135168), (135168 + 163840, 300 << 11)])

    def test_gpt_partitions(self):
        with open(self.image, "wb") as f:
            f.truncate(200 << 20)
        h.require_tool("sgdisk")
        subprocess.run(["sgdisk", "-n", "1:2048:+64M", "-t", "1:0700", "-n", "2:0:+80M", "-t", "2:0700",
                        self.image], check=True, stdout=subprocess.DEVNULL)
        out = subprocess.run(["sgdisk", "-i", "2", self.image], check=True, stdout=subprocess.PIPE).stdout
        second = int(out.decode().split("First sector: ")[1].split()[0])
        mkfs(self.image, 65536, 16, offset=2048)
        mkfs(self.image, 81920, 32, "-s", "1", offset=second)
        end = os.path.getsize(self.image) // 512
        self.check_partition(self.image + "#2", second, [(0, second), (second + 163840, end)])


if __name__ == "__main__":
    h.main()
