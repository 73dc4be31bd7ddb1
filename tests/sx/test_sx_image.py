"""SX on FAT images, with independent referees: the raw image holds no 64-byte run of a
wiped file's content, and its clusters hold the last wipe value; the entry left behind is an
erased one-character name with length 0, no start cluster, date and time 0; every other file
reads back identically with mtools; fsck.fat -n finds the volume clean. Bad sectors make
a pass fail as a damaged disk does."""

import os
import random
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "harness"))
sys.path.insert(0, HERE)
import dosharness as h  # noqa: E402
import rawfat  # noqa: E402
import sxtext as t  # noqa: E402

PROGRAMS = h.program_arguments(["sx"])


def content(seed, length):
    return random.Random(seed).randbytes(length)


def mattrib(image, flags, name):
    h.require_tool("mattrib")
    subprocess.run(["mattrib", "-i", image] + flags + ["::/" + name], check=True,
                   env=dict(os.environ, MTOOLS_SKIP_CHECK="1"), stdout=subprocess.DEVNULL)


class ImageCase(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        self.work = tempfile.TemporaryDirectory(prefix="sximg-")
        self.image = os.path.join(self.work.name, "disk.img")
        self.c_drive = os.path.join(self.work.name, "c")
        os.mkdir(self.c_drive)

    def tearDown(self):
        self.work.cleanup()

    def sx(self, args, keys=b"n", current=None, bad=None):
        return h.run(PROGRAMS["sx"], args, drives={"A": self.image, "C": self.c_drive},
                     keys=keys, current=current, bad=bad)

    def assertGone(self, data):
        """No 64-byte run of `data` is left anywhere in the image. Such a run would cover
        32 bytes starting at a multiple of 32 of the image, so those are looked up among
        every 32-byte piece of the data (which also catches shorter leftovers)."""
        with open(self.image, "rb") as f:
            raw = f.read()
        pieces = {data[i:i + 32] for i in range(0, len(data) - 31)}
        for offset in range(0, len(raw) - 31, 32):
            self.assertNotIn(raw[offset:offset + 32], pieces, "content left at %d" % offset)

    def assertWipedEntries(self, view, directory, count):
        erased = [e for e in view.directory(directory) if e.erased]
        self.assertEqual(len(erased), count, erased)
        for e in erased:
            self.assertEqual(e.name11[1:], b" " * 10, e)
            self.assertEqual((e.size, e.start, e.date, e.time), (0, 0, 0, 0), e)

    def assertClean(self):
        code, report = h.fsck(self.image)
        self.assertEqual(code, 0, report)


class WipedFilesTest(ImageCase):
    FILES = {"A.TXT": content(1, 1000), "B.BIN": content(2, 5000), "EMPTY.TXT": b"",
             "HID.SYS": content(3, 700), "KEEP/": None, "SUB/": None, "KEEP/K.DOC": content(4, 2000),
             "SUB/C.TXT": content(5, 3000)}
    WIPED = ("A.TXT", "B.BIN", "EMPTY.TXT", "HID.SYS")

    def run_case(self, switches, value, size_kb=1440, fat_bits=12, cluster=None):
        h.fat_image(self.image, size_kb=size_kb, fat_bits=fat_bits, files=self.FILES,
                    sectors_per_cluster=cluster)
        mattrib(self.image, ["+h", "+s"], "HID.SYS")
        before = rawfat.RawFat(self.image, snapshot=True)
        clusters = {n: before.chain(before.file(n).start) for n in self.WIPED if self.FILES[n]}
        self.assertTrue(all(clusters.values()))

        result = self.sx(["A:\\*.*"] + switches)
        self.assertEqual(result.code, 0, result)
        self.assertEqual(result.out.count("Deleted."), len(self.WIPED), result.out)
        self.assertNotIn("Error", result.out)

        after = rawfat.RawFat(self.image, snapshot=True)
        for name, chain in clusters.items():
            self.assertGone(self.FILES[name])
            for cluster in chain:
                self.assertEqual(after.cluster(cluster), bytes([value]) * after.cluster_bytes,
                                 "%s cluster %d" % (name, cluster))
        self.assertWipedEntries(after, "", len(self.WIPED))
        self.assertEqual(h.mdir(self.image), ["::/KEEP/", "::/SUB/"])
        for name in ("KEEP/K.DOC", "SUB/C.TXT"):
            self.assertEqual(h.mtype(self.image, name), self.FILES[name])
        self.assertClean()

    def test_plans_leave_their_last_value(self):
        cases = [([], 0), (["/V7"], 7), (["/G"], 0xF6), (["/G", "/V5", "/R2"], 5), (["/R3", "/V200"], 200)]
        for switches, value in cases:
            with self.subTest(switches=switches):
                self.run_case(switches, value)

    def test_fat16_with_large_clusters(self):
        # 4 KB clusters: the slack is wide, and most files are smaller than one cluster.
        self.FILES = dict(self.FILES, **{"BIG.DAT": content(6, 300000)})
        self.WIPED = self.WIPED + ("BIG.DAT",)
        self.run_case(["/G"], 0xF6, size_kb=32000, fat_bits=16, cluster=8)


class EntriesTest(ImageCase):
    def test_renamed_in_its_own_directory(self):
        files = {"ROOT.TXT": content(1, 600), "SUB/": None, "SUB/A.TXT": content(2, 900), "SUB/B.TXT": content(3, 40),
                 "SUB/0": b"zero"}
        for current in (None, "A"):
            with self.subTest(current=current):
                h.fat_image(self.image, files=files)
                view = rawfat.RawFat(self.image, snapshot=True)
                root_before = view.root_area()
                result = self.sx(["A:\\SUB\\*.TXT"], current=current)
                self.assertEqual(result.out, t.summary("*.TXT") + t.confirmation("N") +
                                 t.block("A:\\SUB", t.head("A.TXT") + t.WIPED, t.head("B.TXT") + t.WIPED))
                self.assertEqual(result.code, 0)
                view = rawfat.RawFat(self.image, snapshot=True)
                self.assertEqual(view.root_area(), root_before)
                self.assertWipedEntries(view, "SUB", 2)
                self.assertGone(files["SUB/A.TXT"])
                self.assertGone(files["SUB/B.TXT"])
                self.assertEqual(h.mtype(self.image, "SUB/0"), b"zero")
                self.assertEqual(h.mtype(self.image, "ROOT.TXT"), files["ROOT.TXT"])
                self.assertClean()

    def test_a_long_name_does_not_stay_readable(self):
        # mcopy gives the file long-name entries; pieces of that name as they lie in
        # them (UTF-16, in runs of 5 and 6 characters), and of its short name.
        files = {"Quarterly Secret Report.txt": content(7, 900), "KEEP.TXT": content(8, 50)}
        pieces = ["erly S".encode("utf-16-le"), "eport.".encode("utf-16-le"), b"UARTE~1TXT"]
        h.fat_image(self.image, files=files)
        with open(self.image, "rb") as f:
            raw = f.read()
        self.assertTrue(all(p in raw for p in pieces))
        result = self.sx(["A:\\QUARTE~1.TXT"], keys=b"y")
        self.assertEqual(result.out, t.summary("QUARTE~1.TXT") +
                         t.block("A:\\", t.asked("QUARTE~1.TXT", t.WIPED)))
        self.assertEqual(result.code, 0)
        with open(self.image, "rb") as f:
            raw = f.read()
        for piece in pieces:
            self.assertNotIn(piece, raw)
        self.assertGone(files["Quarterly Secret Report.txt"])
        self.assertEqual(h.mdir(self.image), ["::/KEEP.TXT"])
        self.assertClean()

    def test_delete_only_deletes_without_wiping(self):
        files = {"A.TXT": content(1, 2000), "B.TXT": content(2, 100)}
        h.fat_image(self.image, files=files)
        result = self.sx(["A:\\A.TXT", "/N"], keys=b"y")
        self.assertEqual(result.out, t.summary("A.TXT", action="Delete") +
                         t.block("A:\\", t.asked("A.TXT", "Deleted.", action="Delete")))
        view = rawfat.RawFat(self.image, snapshot=True)
        erased = [e for e in view.directory() if e.erased]
        # DOS's own erasure: the first byte marked, the rest of the name and the
        # start cluster and size kept.
        self.assertEqual([e.name11[1:] for e in erased], [b"       TXT"])
        self.assertEqual(erased[0].size, 2000)
        self.assertIn(files["A.TXT"], view.data)
        self.assertEqual(h.mdir(self.image), ["::/B.TXT"])
        self.assertClean()

    def test_read_only_hidden_and_system_files(self):
        files = {"H.TXT": content(2, 800), "R.TXT": content(1, 700)}
        h.fat_image(self.image, files=files)
        mattrib(self.image, ["+r"], "R.TXT")
        mattrib(self.image, ["+h", "+s"], "H.TXT")
        result = self.sx(["A:\\*.TXT"])
        self.assertEqual(result.out, t.summary("*.TXT") + t.confirmation("N") +
                         t.block("A:\\", t.head("H.TXT") + t.WIPED, t.head("R.TXT") + t.REFUSAL))
        self.assertEqual(h.mtype(self.image, "R.TXT"), files["R.TXT"])
        self.assertGone(files["H.TXT"])
        self.assertClean()


class BadSectorTest(ImageCase):
    def test_a_pass_that_meets_a_bad_sector_leaves_the_file(self):
        files = {"A.TXT": content(1, 1000), "B.BIN": content(2, 5000), "C.TXT": content(3, 300)}
        for switches in ([], ["/G"], ["/R2"]):
            with self.subTest(switches=switches):
                h.fat_image(self.image, files=files)
                view = rawfat.RawFat(self.image, snapshot=True)
                chain = view.chain(view.file("B.BIN").start)
                bad = view.cluster_sector(chain[3])
                result = self.sx(["A:\\*.*"] + switches, bad={"A": str(bad)})
                government = switches == ["/G"]
                count = 2 if switches == ["/R2"] else 1

                def done(name):
                    if count == 1:
                        return t.head(name) + t.WIPED
                    return t.head(name) + t.counted(name, count) + "Deleted."
                summary = t.summary("*.*", government=government, value=0xF6 if government else 0,
                                    count=count)
                self.assertEqual(result.out, summary + t.confirmation("N") + t.block(
                    "A:\\", done("A.TXT"), t.head("B.BIN") + "Error writing file", done("C.TXT")))
                self.assertEqual(result.code, 1)
                self.assertEqual(h.mdir(self.image), ["::/B.BIN"])
                self.assertGone(files["A.TXT"])
                self.assertGone(files["C.TXT"])
                self.assertClean()


    def test_a_directory_that_cannot_be_read_is_an_error_not_an_empty_one(self):
        files = {"A.BIN": content(1, 3000), "SUB/": None, "SUB/B.TXT": content(2, 100), "NEXT/": None,
                 "NEXT/C.TXT": content(3, 100)}
        h.fat_image(self.image, files=files)
        view = rawfat.RawFat(self.image)
        root_sector = view.first_root_sector
        sub_sector = view.cluster_sector(view.directory_start(b"SUB        "))
        # The root's first sector: the named file's search fails.
        result = self.sx(["A:\\A.BIN"], keys=b"y", bad={"A": str(root_sector)})
        self.assertEqual(result.out, t.summary("A.BIN") + "\r\nDirectory: A:\\\r\n  Error reading A:\\\r\n")
        self.assertEqual(result.code, 1)
        # A subdirectory of the walk: told once, and the walk goes on.
        result = self.sx(["A:\\*.TXT", "/S"], bad={"A": str(sub_sector)})
        self.assertEqual(result.out, t.summary("*.TXT", subdirectories=True) + t.confirmation("N") +
                         t.block("A:\\") + "\r\nDirectory: A:\\SUB\r\n  Error reading A:\\SUB\r\n" +
                         t.block("A:\\NEXT", t.head("C.TXT") + t.WIPED))
        self.assertEqual(result.code, 1)
        self.assertEqual(h.mtype(self.image, "A.BIN"), files["A.BIN"])

    def test_a_failed_fat_write_when_the_file_is_cut_is_reported(self):
        files = {"A.BIN": content(1, 3000), "B.TXT": content(2, 100)}
        h.fat_image(self.image, files=files)
        second_fat = rawfat.RawFat(self.image).fat_copy_sector(1)
        result = self.sx(["A:\\A.BIN"], keys=b"y", bad={"A": str(second_fat)})
        self.assertEqual(result.out, t.summary("A.BIN") + t.block(
            "A:\\", t.asked("A.BIN", "Wiped clear. Error writing file Deleted.")))
        self.assertEqual(result.code, 1)
        self.assertGone(files["A.BIN"])


    def test_an_fsinfo_sector_that_cannot_be_read_is_an_error(self):
        # FAT32: the FSInfo sector follows every change of the FAT; when it cannot be read
        # the file is wiped but neither cut nor deleted, and no free count is left wrong.
        files = {"A.BIN": content(1, 3000), "B.TXT": content(2, 100)}
        h.fat_image(self.image, size_kb=40 * 1024, fat_bits=32, files=files)
        with open(self.image, "rb") as f:
            fsinfo = int.from_bytes(f.read(512)[48:50], "little")
        result = self.sx(["A:\\A.BIN"], keys=b"y", bad={"A": str(fsinfo)})
        self.assertEqual(result.out, t.summary("A.BIN") + t.block(
            "A:\\", t.asked("A.BIN", "Wiped clear. Error writing file Error deleting file")))
        self.assertEqual(result.code, 1)
        self.assertGone(files["A.BIN"])
        self.assertEqual(h.mtype(self.image, "B.TXT"), files["B.TXT"])
        self.assertClean()


class DamagedChainTest(ImageCase):
    def test_a_chain_shorter_than_the_size_is_wiped_without_allocating(self):
        # SHORT.BIN's entry says 3,000 bytes (6 clusters) but its chain ends after 2;
        # the clusters of an erased file lie free just after its last cluster.
        files = {"SHORT.BIN": content(1, 3000), "ERASED.TXT": content(2, 4000), "KEEP.TXT": content(3, 700)}
        h.fat_image(self.image, files=files)
        h.require_tool("mdel")
        subprocess.run(["mdel", "-i", self.image, "::/ERASED.TXT"], check=True,
                       env=dict(os.environ, MTOOLS_SKIP_CHECK="1"))
        view = rawfat.RawFat(self.image)
        chain = view.chain(view.file("SHORT.BIN").start)
        view.fat_set(chain[1], 0xFFF)
        before = rawfat.RawFat(self.image, snapshot=True)
        free_before = set(before.free_clusters())
        for switches, value in (([], 0), (["/G", "/R2"], 0xF6)):
            with self.subTest(switches=switches):
                result = self.sx(["A:\\SHORT.BIN"] + switches, keys=b"y")
                wiped = t.counted("SHORT.BIN", 2) if switches else "Wiped clear. "
                self.assertEqual(result.out, t.summary("SHORT.BIN", government=bool(switches), value=value,
                                                       count=2 if switches else 1) +
                                 t.block("A:\\", t.asked("SHORT.BIN", wiped + "Error reading file Deleted.")))
                self.assertEqual(result.code, 1)
                after = rawfat.RawFat(self.image, snapshot=True)
                # Its two clusters hold the wipe value and are free again; nothing
                # free was taken, so the erased file can still be brought back.
                for cluster in chain[:2]:
                    self.assertEqual(after.cluster(cluster), bytes([value]) * after.cluster_bytes)
                self.assertEqual(set(after.free_clusters()), free_before | set(chain[:2]))
                self.assertIn(files["ERASED.TXT"], after.data)
                self.assertEqual(h.mtype(self.image, "KEEP.TXT"), files["KEEP.TXT"])
                self.assertEqual(h.mdir(self.image), ["::/KEEP.TXT"])
                # Set up again for the next case.
                h.fat_image(self.image, files=files)
                subprocess.run(["mdel", "-i", self.image, "::/ERASED.TXT"], check=True,
                               env=dict(os.environ, MTOOLS_SKIP_CHECK="1"))
                rawfat.RawFat(self.image).fat_set(chain[1], 0xFFF)


if __name__ == "__main__":
    h.main()
