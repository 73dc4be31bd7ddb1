"""NQ on FAT image drives: the same comment files through the image's file system,
checked with mtools and fsck.fat as referees; names with bytes beyond ASCII, a name
whose first byte is E5h, and a bad sector under the comment file."""

import os
import re
import tempfile
import unittest

import nqfile
from nqrun import START, h, heading, run_with_keys
import rawfat  # from the harness, which nqrun puts on the path

STAMP = h.FIXED_TIME
FILES = {"A.TXT": b"a", "B.TXT": b"bb", "SUB/": None, "SUB/C.TXT": b"ccc"}


def line(name_column, size):
    return name_column + b"%11d   3-01-87   1:05p" % size


class ImageCase(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.TemporaryDirectory(prefix="nq-image-")
        self.image = h.fat_image(os.path.join(self.work.name, "a.img"), files=FILES)
        self.c_drive = os.path.join(self.work.name, "c")
        os.mkdir(self.c_drive)

    def tearDown(self):
        self.work.cleanup()

    def nq(self, *args, keys=b"", bad=None):
        return run_with_keys(list(args), keys, drives={"A": self.image, "C": self.c_drive},
                             bad={"A": bad} if bad else None)

    def assert_clean(self):
        code, report = h.fsck(self.image)
        self.assertEqual(code, 0, report)

    def comment_bytes(self):
        return h.mtype(self.image, "NOTELO.NQ")

    def free_bytes(self):
        listing = h._tool(["mdir", "-i", self.image, "::/"]).stdout.decode("latin-1")
        match = re.search(r"([\d ]+) bytes free", listing)
        self.assertIsNotNone(match, listing)
        return int(match.group(1).replace(" ", ""))

    def patch_root_entry(self, old_name11, new_name11):
        raw = rawfat.RawFat(self.image)
        offset, _ = raw.entry(old_name11)
        raw.write(offset, new_name11)



class ImageTest(ImageCase):
    def test_comments_listing_delete_and_pack(self):
        r = self.nq("A:*.TXT", "on", "the", "image")
        self.assertEqual(r.code, 0)
        self.assertEqual(r.stdout, START + heading(b"A:\\", True)
                         + line(b"a        txt", 1) + b"  on the image\r\n"
                         + line(b"b        txt", 2) + b"  on the image\r\n"
                         + b"\r\n  2 comments added\r\n")
        self.assertEqual(self.comment_bytes(), nqfile.build([("A.TXT", "on the image"), ("B.TXT", "on the image")]))
        self.assertIn("::/NOTELO.NQ", h.mdir(self.image))
        self.assert_clean()

        r = self.nq("A:\\*.TXT", "/C")
        free = b"%13s" % ("{:,}".format(self.free_bytes()).encode())
        self.assertEqual(r.stdout, START + heading(b"A:\\", True)
                         + line(b"a        txt", 1) + b"  on the image\r\n"
                         + line(b"b        txt", 2) + b"  on the image\r\n"
                         + b"\r\n  2 files found" + free + b" bytes free\r\n")

        r = self.nq("A:B.TXT", "/D")
        self.assertEqual(r.stdout, START + heading(b"A:\\", True) + line(b"b        txt", 2)
                         + b"\r\n\r\n  1 comment deleted\r\n")
        self.assertEqual(self.comment_bytes(), nqfile.build([("A.TXT", "on the image"), ("B.TXT", "on the image", True)]))
        self.assert_clean()

        h._tool(["mdel", "-i", self.image, "::/A.TXT"])
        r = self.nq("A:", "/PACK")
        self.assertEqual(r.stdout, START + b" Directory of A:\r\n     Compacted.\r\n\r\n")
        self.assertNotIn("::/NOTELO.NQ", h.mdir(self.image))
        self.assert_clean()

    def test_subdirectories_and_the_all_comments_question(self):
        self.nq("A:\\SUB\\*.*", "below")
        self.nq("A:*.TXT", "above")
        r = self.nq("A:", "/S", "/C", "/L")
        self.assertIn(heading(b"A:\\SUB") + b".             below\r\n..            below\r\n"
                      + b"c        txt  below\r\n" + b"notelo   nq   below\r\n", r.stdout)
        r = self.nq("A:\\SUB", "/D", keys=b"y")
        self.assertTrue(r.stdout.endswith(b"\r\n  4 comments deleted\r\n"))
        self.assertNotIn("::/SUB/NOTELO.NQ", h.mdir(self.image, "/SUB"))
        self.assertIn("::/NOTELO.NQ", h.mdir(self.image))
        self.assert_clean()

    def test_a_damaged_file_is_removed(self):
        with tempfile.NamedTemporaryFile(dir=self.work.name, delete=False) as f:
            f.write(nqfile.build([("A.TXT", "x")])[:100])
        h._tool(["mcopy", "-o", "-i", self.image, f.name, "::/NOTELO.NQ"])
        r = self.nq("A:")
        self.assertEqual((r.code, r.stdout), (1, START + b"The file A:\\NOTELO.NQ has been damaged.\r\n\r\n"
                                                      b"The file has been removed.\r\n"))
        self.assertNotIn("::/NOTELO.NQ", h.mdir(self.image))
        self.assert_clean()

    def test_names_beyond_ascii(self):
        source = os.path.join(self.work.name, "cafx.txt")
        with open(source, "wb") as f:
            f.write(b"menu")
        h._tool(["mcopy", "-i", self.image, source, "::/CAFX.TXT"])
        self.patch_root_entry(b"CAFX    TXT", b"CAF\x82    TXT")
        r = self.nq("A:CAF?.TXT", "accent")
        self.assertEqual(r.code, 0)
        self.assertIn(b"\r\ncaf\x82     txt", r.stdout)
        self.assertEqual(nqfile.CommentFile(self.comment_bytes()).live(), {"CAF\x82.TXT": "accent"})
        self.assertIn(b"caf\x82     txt  accent\r\n", self.nq("A:", "/L").stdout)

    def test_a_name_beginning_with_e5h_gets_no_comment(self):
        # A first name byte E5h is kept as 05h in the directory; as the first byte of a
        # record it would mark the record erased, and the comment would be lost.
        self.patch_root_entry(b"B       TXT", b"\x05       TXT")
        r = self.nq("A:*.TXT", "note")
        self.assertEqual(r.stdout, START + heading(b"A:\\", True) + line(b"a        txt", 1) + b"  note\r\n"
                         + b"\r\n  1 comment added\r\n")
        self.assertEqual(self.comment_bytes(), nqfile.build([("A.TXT", "note")]))
        self.assertIn(b"\xe5        txt", self.nq("A:").stdout)

    def test_a_bad_sector_under_the_comment_file(self):
        # The new comment file gets the first free cluster, 6: sector 37.
        r = self.nq("A:A.TXT", "lost", bad="37-40")
        self.assertEqual(r.code, 1)
        self.assertTrue(r.stdout.endswith(b"  lost\r\nError writing A:\\NOTELO.NQ\r\n"), r.stdout)
        # The empty file it had made is not left for the next run to find damaged.
        self.assertNotIn("::/NOTELO.NQ", h.mdir(self.image))
        self.assert_clean()


class FailingDiskTest(ImageCase):
    """A full disk, unreadable directories and failed FAT writes: every one is an error
    (exit code 1), and no comment that was there before is lost."""

    def put(self, name, data):
        path = os.path.join(self.work.name, "put")
        with open(path, "wb") as f:
            f.write(data)
        h._tool(["mcopy", "-o", "-i", self.image, path, "::/" + name])

    def fill_the_disk(self, name="FILL.BIN"):
        raw = rawfat.RawFat(self.image)
        self.put(name, b"f" * (len(raw.free_clusters()) * raw.cluster_bytes))
        self.assertEqual(rawfat.RawFat(self.image).free_clusters(), [])

    def test_an_fsinfo_sector_that_cannot_be_read_is_an_error(self):
        # FAT32: the FSInfo sector follows every change of the FAT; when it cannot be read
        # the comment file cannot grow, and no free count is left wrong.
        self.image = h.fat_image(os.path.join(self.work.name, "f32.img"), size_kb=40 * 1024, fat_bits=32,
                                 files={"A.TXT": b"a"})
        with open(self.image, "rb") as f:
            fsinfo = int.from_bytes(f.read(512)[48:50], "little")
        r = self.nq("A:\\A.TXT", "c", bad=str(fsinfo))
        self.assertIn(b"Error writing A:\\NOTELO.NQ", r.stdout)
        self.assertEqual(r.code, 1)
        self.assert_clean()
        self.assertEqual(h.mtype(self.image, "A.TXT"), b"a")

    def test_a_full_disk_keeps_every_comment(self):
        # Four records fill the comment file's one cluster of 512 bytes; a fifth needs
        # another, and there is none.
        four = [("A.TXT", "one"), ("B.TXT", "two"), ("SUB", "three"), ("D.TXT", "four")]
        self.put("NOTELO.NQ", nqfile.build(four))
        self.put("D.TXT", b"d")
        self.put("E.TXT", b"e")
        self.fill_the_disk()
        before = self.comment_bytes()
        for args in (["A:E.TXT", "fifth"], ["A:E.TXT", "/E"]):
            with self.subTest(args=args):
                keys = b"x\r" if "/E" in args else b""
                r = self.nq(*args, keys=keys)
                self.assertEqual(r.code, 1, r)
                self.assertTrue(r.stdout.endswith(b"Error writing A:\\NOTELO.NQ\r\n"), r.stdout)
                self.assertEqual(self.comment_bytes(), before)
                self.assert_clean()
        r = self.nq("A:", "/C")
        self.assertEqual(r.code, 0, r)
        for _, text in four:
            self.assertIn(b"  " + text.encode() + b"\r\n", r.stdout)
        # Without a comment file: none is left behind.
        h._tool(["mdel", "-i", self.image, "::/NOTELO.NQ"])
        self.fill_the_disk("FILL2.BIN")
        r = self.nq("A:E.TXT", "first")
        self.assertEqual(r.code, 1, r)
        self.assertTrue(r.stdout.endswith(b"Error writing A:\\NOTELO.NQ\r\n"), r.stdout)
        self.assertNotIn("::/NOTELO.NQ", h.mdir(self.image))
        self.assert_clean()

    def test_a_directory_that_cannot_be_read_is_an_error(self):
        self.nq("A:\\SUB\\*.*", "below")
        raw = rawfat.RawFat(self.image)
        root = str(raw.first_root_sector)
        sub = str(raw.cluster_sector(raw.directory_start(b"SUB        ")))
        cases = [
            (["A:\\"], root, b"Error reading A:\\\r\n"),
            (["A:\\", "new"], root, b"Error reading A:\\\r\n"),
            (["A:\\", "/S"], sub, b"Error reading A:\\SUB\r\n"),
            (["A:\\SUB\\*.*", "/PACK"], sub, b"Error reading A:\\SUB\r\n"),
        ]
        for args, bad, ending in cases:
            with self.subTest(args=args):
                r = self.nq(*args, bad=bad)
                self.assertEqual(r.code, 1, r)
                self.assertTrue(r.stdout.endswith(ending), r.stdout)
                self.assertNotIn(b"files found", r.stdout)
        self.assertEqual(nqfile.CommentFile(h.mtype(self.image, "SUB/NOTELO.NQ")).live(),
                         {".": "below", "..": "below", "C.TXT": "below", "NOTELO.NQ": "below"})
        self.assertNotIn("::/NOTELO.NQ", h.mdir(self.image))
        self.assert_clean()

    def test_pack_keeps_a_record_whose_entry_cannot_be_looked_up(self):
        # 20 files: the root's second sector holds the entries from the 16th on.
        for i in range(20):
            self.put("F%02d.TXT" % i, b"x")
        self.nq("A:F18.TXT", "far")
        self.nq("A:A.TXT", "near")
        before = self.comment_bytes()
        raw = rawfat.RawFat(self.image)
        r = self.nq("A:", "/PACK", bad=str(raw.first_root_sector + 1))
        self.assertEqual(r.code, 1, r)
        self.assertTrue(r.stdout.endswith(b"Error reading A:\\\r\n"), r.stdout)
        self.assertEqual(self.comment_bytes(), before)

    def test_a_failed_delete_of_the_comment_file_is_reported(self):
        self.nq("A:A.TXT", "only")
        second_fat = str(rawfat.RawFat(self.image).fat_copy_sector(1))
        r = self.nq("A:A.TXT", "/D", bad=second_fat)
        self.assertEqual(r.code, 1, r)
        self.assertTrue(r.stdout.endswith(b"Error deleting A:\\NOTELO.NQ\r\n"), r.stdout)


if __name__ == "__main__":
    h.main()
