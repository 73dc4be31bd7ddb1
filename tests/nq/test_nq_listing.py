"""NQ listings on directory drives: the line layout, the file spec forms, /C, /L, /S,
the summary, and comments shown beside the entries."""

import os
import unittest

import nqfile
from nqrun import START, h, heading, mtime, nq, split_found_summary

FIXED = h.FIXED_TIME  # 1 March 1987, 13:05


def comment_file(root, records, directory=""):
    path = os.path.join(root, directory, "NOTELO.NQ")
    nqfile.write(path, nqfile.build(records))
    os.utime(path, (FIXED, FIXED))


class LayoutTest(unittest.TestCase):
    def test_current_directory_with_sizes_dirs_and_a_comment(self):
        with h.temp_drive({"README.TXT": b"hello!", "DOCS/": None}) as root:
            with open(os.path.join(root, "BIG.DAT"), "wb") as f:
                f.truncate(1234567)
            os.utime(os.path.join(root, "BIG.DAT"), (FIXED, FIXED))
            comment_file(root, [("README.TXT", "the readme")])
            r = nq(root)
            self.assertEqual(r.code, 0)
            self.assertTrue(r.stderr.startswith(b"NQ-Notelo, Quennet Issue, "), r.stderr)
            self.assertTrue(r.stderr.endswith(b"\r\n\r\n"))
            body, count = split_found_summary(self, r.stdout)
            self.assertEqual(count, b"  4")
            self.assertEqual(body, START + heading(b"C:\\", first=True)
                             + b"big      dat  1,234,567   3-01-87   1:05p\r\n"
                             + b"DOCS            <DIR>     3-01-87   1:05p\r\n"
                             + b"notelo   nq         214   3-01-87   1:05p\r\n"
                             + b"readme   txt          6   3-01-87   1:05p  the readme\r\n"
                             + b"\r\n")

    def test_dates_and_times(self):
        cases = [  # (mtime, the date and time columns)
            (mtime(2000, 1, 9, 0, 0), b" 1-09-00  12:00a"),
            (mtime(1999, 12, 31, 12, 30), b"12-31-99  12:30p"),
            (mtime(2024, 10, 5, 23, 59), b"10-05-24  11:59p"),
            (mtime(1975, 6, 1, 8, 0), b" 1-01-80  12:00a"),  # before 1980
        ]
        for stamp, columns in cases:
            with self.subTest(columns=columns), h.temp_drive({"A.TXT": (b"", stamp)}) as root:
                r = nq(root, "A.TXT")
                self.assertIn(b"a        txt          0  " + columns + b"\r\n", r.stdout)

    def test_comments_are_cut_at_36_characters_and_65_with_long_form(self):
        text = "0123456789" * 6 + "ABCDE"  # 65 characters, no terminator in the record
        with h.temp_drive({"A.TXT": b"x"}) as root:
            comment_file(root, [("A.TXT", text)])
            short = nq(root, "A.TXT").stdout
            self.assertIn(b"a        txt          1   3-01-87   1:05p  " + text[:36].encode() + b"\r\n", short)
            self.assertEqual(len(b"a        txt          1   3-01-87   1:05p  " + text[:36].encode()), 79)
            long = nq(root, "A.TXT", "/L").stdout
            self.assertIn(b"\r\na        txt  " + text.encode() + b"\r\n", long)

    def test_long_form_lists_names_only_when_there_is_no_comment(self):
        with h.temp_drive({"A.TXT": b"x", "B.TXT": b"y"}) as root:
            comment_file(root, [("B.TXT", "bee")])
            body, _ = split_found_summary(self, nq(root, "*.TXT", "/L").stdout)
            self.assertEqual(body, START + heading(b"C:\\", first=True)
                             + b"a        txt\r\nb        txt  bee\r\n\r\n")

    def test_control_characters_of_a_stored_comment_are_not_sent_to_the_console(self):
        with h.temp_drive({"A.TXT": b"x"}) as root:
            comment_file(root, [("A.TXT", "bell\x07esc\x1b[2Jdel\x7f")])
            r = nq(root, "A.TXT", "/L")
            self.assertIn(b"a        txt  bell?esc?[2Jdel?\r\n", r.stdout)
            self.assertEqual(nqfile.read(os.path.join(root, "NOTELO.NQ")).comment(0), "bell\x07esc\x1b[2Jdel\x7f")

    def test_one_entry_is_one_file_and_a_thousand_have_a_comma(self):
        with h.temp_drive({"A.TXT": b""}) as root:
            self.assertTrue(nq(root, "A.TXT").stdout.startswith(START + heading(b"C:\\", True)))
            self.assertEqual(split_found_summary(self, nq(root, "A.TXT").stdout)[1], b"  1")
            self.assertRegex(nq(root, "A.TXT").stdout, rb"\r\n  1 file found")
        with h.temp_drive({"F%04d.DAT" % i: b"" for i in range(1000)}) as root:
            body, count = split_found_summary(self, nq(root).stdout)
            self.assertEqual(count, b"1,000")
            self.assertTrue(body.endswith(b"f0999    dat          0   3-01-87   1:05p\r\n\r\n"))

    def test_no_entry_gives_no_heading(self):
        with h.temp_drive({"A.TXT": b""}) as root:
            r = nq(root, "*.DOC")
            self.assertEqual(r.code, 0)
            body, count = split_found_summary(self, r.stdout)
            self.assertEqual((body, count), (START, b"  0"))


class FileSpecTest(unittest.TestCase):
    FILES = {"FOO": b"1", "FOO.TXT": b"22", "FOO.DAT": b"333", "FOOBAR.TXT": b"4",
             "OLD.BAK": b"5", "NEW.BAK": b"6", "DOCS/INNER.TXT": b"77", "DOCS/SUB/": None}

    def names(self, out):
        """The name columns of the listing lines."""
        return [line[:12].rstrip() for line in out.split(b"\r\n")[2:] if line and not line.startswith(b" ")]

    def test_forms(self):
        cases = [  # (file spec, names listed)
            ("FOO", [b"foo", b"foo      dat", b"foo      txt"]),
            (".BAK", [b"new      bak", b"old      bak"]),
            ("*.TXT", [b"foo      txt", b"foobar   txt"]),
            ("DOCS", [b".", b"..", b"inner    txt", b"SUB"]),
            ("DOCS\\", [b".", b"..", b"inner    txt", b"SUB"]),
            ("C:DOCS", [b".", b"..", b"inner    txt", b"SUB"]),
            ("docs\\sub\\..", [b".", b"..", b"inner    txt", b"SUB"]),
            ("DOCS\\..", [b"DOCS", b"foo", b"foo      dat", b"foo      txt", b"foobar   txt",
                          b"new      bak", b"old      bak"]),
            ("C:", [b"DOCS", b"foo", b"foo      dat", b"foo      txt", b"foobar   txt",
                    b"new      bak", b"old      bak"]),
            ("\\DOCS\\I*", [b"inner    txt"]),
        ]
        with h.temp_drive(self.FILES) as root:
            for spec, names in cases:
                with self.subTest(spec=spec):
                    r = nq(root, spec)
                    self.assertEqual(r.code, 0, r)
                    self.assertEqual(self.names(r.stdout), names, r.stdout)

    def test_headings_name_the_absolute_directory(self):
        with h.temp_drive(self.FILES) as root:
            self.assertIn(b" Directory of C:\\DOCS\r\n", nq(root, "docs\\sub\\..").stdout)
            self.assertIn(b" Directory of C:\\DOCS\\SUB\r\n", nq(root, "DOCS\\SUB").stdout)

    def test_errors(self):
        cases = [  # (file spec, output after the start, exit code)
            ("NOPE\\*.TXT", b"Directory not found C:\\NOPE\r\n"),
            ("DOCS\\NOPE\\X", b"Directory not found C:\\DOCS\\NOPE\r\n"),
            ("FOO.TXT\\*.*", b"Directory not found C:\\FOO.TXT\r\n"),
            ("Q:*.*", b"Invalid drive specification\r\n"),
            ("1:", b"Invalid drive specification\r\n"),
        ]
        with h.temp_drive(self.FILES) as root:
            for spec, output in cases:
                with self.subTest(spec=spec):
                    r = nq(root, spec)
                    self.assertEqual((r.code, r.stdout), (1, START + output))

    def test_help(self):
        with h.temp_drive({}) as root:
            for args in (["?"], ["/HELP"], ["*.*", "/help"]):
                with self.subTest(args=args):
                    r = nq(root, *args)
                    self.assertEqual(r.code, 0)
                    self.assertTrue(r.stdout.startswith(b"  NQ [filespec] [comment] [switches]\r\n\r\n  Switches\r\n"))
                    self.assertTrue(r.stdout.endswith(b"    /S     Include subdirectories in listing\r\n"))


class OnlyCommentedAndWalkTest(unittest.TestCase):
    TREE = {"A.TXT": b"a", "B.TXT": b"b", "SUB/C.TXT": b"c", "SUB/DEEP/D.TXT": b"d",
            "SUB2/E.TXT": b"e"}

    def test_walk_is_depth_first_with_a_blank_line_between_blocks(self):
        with h.temp_drive(self.TREE) as root:
            r = nq(root, "*.TXT", "/S")
            body, count = split_found_summary(self, r.stdout)
            self.assertEqual(count, b"  5")
            self.assertEqual(
                body,
                START + heading(b"C:\\", True)
                + b"a        txt          1   3-01-87   1:05p\r\n"
                + b"b        txt          1   3-01-87   1:05p\r\n"
                + heading(b"C:\\SUB") + b"c        txt          1   3-01-87   1:05p\r\n"
                + heading(b"C:\\SUB\\DEEP") + b"d        txt          1   3-01-87   1:05p\r\n"
                + heading(b"C:\\SUB2") + b"e        txt          1   3-01-87   1:05p\r\n"
                + b"\r\n")

    def test_only_commented_entries_and_their_directories(self):
        with h.temp_drive(self.TREE) as root:
            comment_file(root, [("B.TXT", "bee"), ("GONE.TXT", "nobody")])
            comment_file(root, [("D.TXT", "dee")], os.path.join("SUB", "DEEP"))
            r = nq(root, "/S", "/C")
            body, count = split_found_summary(self, r.stdout)
            self.assertEqual(count, b"  2")
            self.assertEqual(body, START + heading(b"C:\\", True)
                             + b"b        txt          1   3-01-87   1:05p  bee\r\n"
                             + heading(b"C:\\SUB\\DEEP")
                             + b"d        txt          1   3-01-87   1:05p  dee\r\n"
                             + b"\r\n")

    def test_nothing_commented(self):
        with h.temp_drive(self.TREE) as root:
            r = nq(root, "/S", "/C")
            self.assertEqual(split_found_summary(self, r.stdout), (START, b"  0"))


if __name__ == "__main__":
    h.main()
