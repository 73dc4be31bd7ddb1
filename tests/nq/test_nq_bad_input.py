"""Bad input: damaged comment files, counts beyond the table, a comment file that is a
directory or read-only, and directories nested too deep or too long for DOS paths."""

import os
import stat
import struct
import unittest

import nqfile
from nqrun import START, h, heading, nq

FILES = {"A.TXT": b"a", "B.TXT": b"bb"}
GOOD = nqfile.build([("A.TXT", "alpha"), ("B.TXT", "beta")])
DAMAGED = (b"The file C:\\NOTELO.NQ has been damaged.\r\n\r\nThe file has been removed.\r\n")


def comment_path(root, directory=""):
    return os.path.join(root, directory, "NOTELO.NQ")


def flip_bit(data, offset, bit):
    out = bytearray(data)
    out[offset] ^= 1 << bit
    return bytes(out)


def with_count(count, records):
    """A file whose header states `count` with a checksum that fits it."""
    return nqfile.build(records, count=count)


class DamagedFileTest(unittest.TestCase):
    CASES = [  # (what, file bytes)
        ("empty", b""),
        ("cut to 100 bytes", GOOD[:100]),
        ("header only, records missing", GOOD[:137]),
        ("one record short", GOOD[:-1]),
        ("a slot bit changed, old checksum", flip_bit(GOOD, 9, 0)),
        ("the count changed, old checksum", flip_bit(GOOD, 5, 2)),
        ("the signature changed, old checksum", flip_bit(GOOD, 0, 1)),
        ("a negative count", with_count(-1, [("A.TXT", "alpha")])),
        ("the most negative count", with_count(-32768, [("A.TXT", "alpha")])),
    ]

    def test_damage_is_reported_and_the_file_removed_in_every_mode(self):
        for mode in ([], ["/L"], ["A.TXT", "new"], ["/D"], ["/PACK"]):
            for what, data in self.CASES:
                with self.subTest(mode=mode, what=what), h.temp_drive(FILES) as root:
                    nqfile.write(comment_path(root), data)
                    r = nq(root, *mode, keys=b"y")
                    self.assertEqual(r.code, 1)
                    self.assertTrue(r.stdout.endswith(DAMAGED), r.stdout)
                    self.assertFalse(os.path.exists(comment_path(root)))
                    # The next run starts without comments there.
                    self.assertEqual(nq(root).code, 0)

    def test_a_damaged_file_in_a_subdirectory_ends_the_walk(self):
        with h.temp_drive(dict(FILES, **{"SUB/C.TXT": b"c", "TAIL/D.TXT": b"d"})) as root:
            nqfile.write(comment_path(root, "SUB"), GOOD[:50])
            r = nq(root, "/S")
            self.assertEqual(r.code, 1)
            self.assertTrue(r.stdout.endswith(
                b"The file C:\\SUB\\NOTELO.NQ has been damaged.\r\n\r\nThe file has been removed.\r\n"))
            self.assertNotIn(b" Directory of C:\\TAIL", r.stdout)

    def test_a_longer_file_than_its_count_loads(self):
        with h.temp_drive(FILES) as root:
            nqfile.write(comment_path(root), GOOD + b"trailing bytes")
            self.assertIn(b"  alpha\r\n", nq(root).stdout)

    def test_a_count_beyond_the_table_leaves_the_file_untouched(self):
        for count in (696, 1000, 32767):
            with self.subTest(count=count), h.temp_drive(FILES) as root:
                data = with_count(count, [("A.TXT", "alpha")])
                nqfile.write(comment_path(root), data)
                for mode in ([], ["B.TXT", "x"], ["/PACK"]):
                    r = nq(root, *mode)
                    self.assertEqual((r.code, r.stdout), (1, START + b"Memory Error. Compact the files\r\n"))
                    with open(comment_path(root), "rb") as f:
                        self.assertEqual(f.read(), data)

    def test_the_largest_count_that_fits_loads(self):
        records = [("F%04d.DAT" % i, "c%d" % i) for i in range(695)]
        with h.temp_drive({"F0694.DAT": b""}) as root:
            nqfile.write(comment_path(root), nqfile.build(records))
            self.assertIn(b"f0694    dat          0   3-01-87   1:05p  c694\r\n", nq(root).stdout)


class CommentFileEntryTest(unittest.TestCase):
    def test_a_directory_named_like_the_comment_file(self):
        with h.temp_drive(dict(FILES, **{"NOTELO.NQ/": None})) as root:
            listing = nq(root)
            self.assertEqual(listing.code, 0)
            self.assertIn(b"NOTELO   NQ     <DIR>     3-01-87   1:05p\r\n", listing.stdout)
            r = nq(root, "A.TXT", "x")
            self.assertEqual((r.code, r.stdout), (1, START + b"Error opening C:\\NOTELO.NQ\r\n"))
            r = nq(root, "A.TXT", "/D")
            self.assertEqual((r.code, r.stdout), (0, START + b"  0 comments deleted\r\n"))
            self.assertTrue(os.path.isdir(comment_path(root)))
            self.assertEqual(os.listdir(comment_path(root)), [])

    def test_a_read_only_comment_file_is_never_changed(self):
        with h.temp_drive(FILES) as root:
            nqfile.write(comment_path(root), GOOD)
            os.chmod(comment_path(root), stat.S_IRUSR | stat.S_IRGRP)
            try:
                # The listing goes on without the comments it cannot open.
                listing = nq(root)
                self.assertEqual(listing.code, 0)
                self.assertNotIn(b"alpha", listing.stdout)
                for mode in (["A.TXT", "x"], ["/D"], ["A.TXT", "/D"], ["/PACK"]):
                    with self.subTest(mode=mode):
                        r = nq(root, *mode, keys=b"y")
                        self.assertEqual((r.code, r.stdout), (1, START + b"Error opening C:\\NOTELO.NQ\r\n"))
                with open(comment_path(root), "rb") as f:
                    self.assertEqual(f.read(), GOOD)
            finally:
                os.chmod(comment_path(root), stat.S_IRUSR | stat.S_IWUSR)


class WalkLimitTest(unittest.TestCase):
    def nested(self, root, levels, name="D"):
        path = root
        made = []
        for _ in range(levels):
            path = os.path.join(path, name)
            os.mkdir(path)
            made.append(path)
        for directory in made:
            os.utime(directory, (h.FIXED_TIME, h.FIXED_TIME))
        return path

    def blocks(self, out):
        return out.count(b" Directory of ")

    def test_the_walk_stops_25_levels_down_or_24_with_a_long_command_tail(self):
        cases = [  # (arguments, command tail length, level the walk does not enter)
            (["/S"], 2, 25),
            (["*.*", "/S", "/XXXXX"], 13, 25),
            (["*.*", "/S", "/XXXXXX"], 14, 24),
        ]
        with h.temp_drive({}) as root:
            self.nested(root, 30)
            for args, tail, stop in cases:
                with self.subTest(tail=tail):
                    self.assertEqual(len(" ".join(args)), tail)
                    r = nq(root, *args)
                    self.assertEqual(r.code, 1)
                    self.assertTrue(r.stdout.endswith(b".." + b" " * 14 + b"<DIR>     3-01-87   1:05p\r\n"
                                                      + b"D" + b" " * 15 + b"<DIR>     3-01-87   1:05p\r\n"
                                                      + b"\r\nDirectories too complex\r\n"), r.stdout[-200:])
                    self.assertEqual(self.blocks(r.stdout), stop)  # the top and the levels above the stop
                    deepest = b"C:" + b"\\D" * (stop - 1)
                    self.assertIn(b" Directory of " + deepest + b"\r\n", r.stdout)
                    self.assertNotIn(b" Directory of " + deepest + b"\\D\r\n", r.stdout)

    def test_a_shallow_tree_is_walked_to_its_end(self):
        with h.temp_drive({}) as root:
            self.nested(root, 24)
            r = nq(root, "/S")
            self.assertEqual(r.code, 0)
            self.assertEqual(self.blocks(r.stdout), 25)

    def test_a_directory_too_long_for_dos_paths_stops_the_walk(self):
        # C:\ and six 8-character names make 56 characters: the comment file path is 66.
        with h.temp_drive({}) as root:
            self.nested(root, 8, "ABCDEFGH")
            r = nq(root, "/S")
            self.assertEqual(r.code, 1)
            self.assertEqual(self.blocks(r.stdout), 7)
            self.assertIn(b" Directory of C:" + b"\\ABCDEFGH" * 6 + b"\r\n", r.stdout)
            self.assertTrue(r.stdout.endswith(b"\r\nDirectories too complex\r\n"))
            # Comments work at the deepest directory that fits.
            deepest = "C:" + "\\ABCDEFGH" * 6
            r = nq(root, deepest + "\\ABCDEFG?", "deep")
            self.assertEqual(r.code, 0)
            self.assertIn(b"  1 comment added", r.stdout)
            r = nq(root, deepest + "\\ABCDEFGH\\*.*")
            self.assertEqual((r.code, r.stdout), (1, START + b"\r\nDirectories too complex\r\n"))


if __name__ == "__main__":
    h.main()
