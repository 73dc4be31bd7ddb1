"""dosdrives: the drive table of the environment, and a directory's DOS names
beside their host names; the names are those the programs see (NQ is the
referee), on directory drives and image drives."""

import os
import re
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "harness"))
import dosharness as h  # noqa: E402

PROGRAMS = h.program_arguments(["dosdrives", "nq"])
DOSDRIVES = PROGRAMS["dosdrives"]

# 1 March 1987, 13:05, the harness's fixed time.
WHEN = "1987-03-01 13:05"

TREE = {
    "readme.txt": b"x" * 88,
    "Loewe notes.doc": b"y" * 1234,
    "REPORT.DOC": b"z",
    "a.b.c": b"",
    ".profile": b"hidden",
    "Long Folder Name/inner file.text": b"1",
    "Long Folder Name/SHORT.TXT": b"22",
}


def nq_names(root, spec="C:\\*.*"):
    """The 8.3 names NQ lists for spec on the directory drive root, upper case, without
    "." and "..": the names the programs see."""
    r = h.run(PROGRAMS["nq"], [spec], drives={"C": root})
    names = []
    for line in r.out.split("\r\n"):
        m = re.match(r"^(\S{1,8}) +(\S{0,3}) +(\d[\d,]*|<DIR>) ", line)
        if m and m.group(1) not in (".", ".."):
            names.append((m.group(1) + ("." + m.group(2) if m.group(2) else "")).upper())
    return sorted(names)


def listing(text):
    """The entries of a dosdrives listing: [(DOS name, size or <DIR>, date, host name)]."""
    entries = []
    for line in text.splitlines():
        m = re.match(r"^(.{8}) (.{3})  (.{10})  (\d{4}-\d\d-\d\d \d\d:\d\d)(?:  (.*))?$", line)
        if m:
            base, ext = m.group(1).rstrip(), m.group(2).rstrip()
            entries.append((base + ("." + ext if ext else ""), m.group(3).strip(), m.group(4), m.group(5)))
    return entries


class Table(unittest.TestCase):
    def test_each_setting_with_its_kind(self):
        with h.temp_drive({"X.TXT": b""}) as root, tempfile.TemporaryDirectory() as work:
            image = h.fat_image(os.path.join(work, "floppy.img"))
            r = h.run(DOSDRIVES, drives={"A": image, "C": root, "E": "/no/such/place"},
                      bad={"A": "12,100-120"}, current="A")
            self.assertEqual(r.code, 0)
            self.assertEqual(r.out, "A:  image      %s  bad sectors 12,100-120  (current drive)\n"
                                    "C:  directory  %s\n"
                                    "E:  no drive   /no/such/place  (the setting cannot be used)\n"
                             % (image, root))
            # Why E: is no drive is said where every program says it.
            self.assertEqual(r.err, "DOSDRIVE_E: No such file or directory (/no/such/place)\n")

    def test_a_setting_with_control_characters_is_shown_without_them(self):
        setting = os.fsdecode(b"/no/such/\x1b[31mplace\xc2\x9b1m\x9b")
        r = h.run(DOSDRIVES, drives={"E": setting})
        self.assertEqual(r.stdout.splitlines()[-1], b"E:  no drive   /no/such/?[31mplace?1m?  (the setting cannot be used)")
        self.assertEqual(r.stderr, b"DOSDRIVE_E: No such file or directory (/no/such/?[31mplace?1m?)\n")

    def test_drive_c_is_the_current_directory_when_unset(self):
        with h.temp_drive() as root:
            r = h.run(DOSDRIVES, cwd=root)
            self.assertEqual((r.code, r.out), (0, "C:  directory  %s  (current drive)\n" % os.path.realpath(root)))

    def test_help_version_and_a_wrong_command_line(self):
        r = h.run(DOSDRIVES, ["--help"])
        self.assertEqual(r.code, 0)
        self.assertTrue(r.out.startswith("Usage: dosdrives "), r.out)
        r = h.run(DOSDRIVES, ["--version"])
        self.assertEqual((r.code, r.out), (0, "dosdrives, Quennet Issue, version 1.0\n"))
        for args in (["C:", "D:"], ["-x"]):
            with self.subTest(args=args):
                r = h.run(DOSDRIVES, args)
                self.assertEqual((r.code, r.out), (2, ""))
                self.assertTrue(r.err.startswith("Usage: dosdrives "), r.err)


class DirectoryDrive(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="dosdrives-")
        self.addCleanup(shutil.rmtree, self.root)
        h.make_tree(self.root, TREE)

    def run_tool(self, *args, **kw):
        return h.run(DOSDRIVES, list(args), drives={"C": self.root}, **kw)

    def test_the_root_line_by_line(self):
        r = self.run_tool("C:\\")
        self.assertEqual(r.code, 0, r)
        lines = r.out.splitlines()
        self.assertEqual(lines[-1], "%d entries" % (len(lines) - 1))
        entries = {e[3]: e for e in listing(r.out)}
        self.assertEqual(sorted(entries), sorted([".profile", "Loewe notes.doc", "Long Folder Name",
                                                  "REPORT.DOC", "a.b.c", "readme.txt"]))
        # Names that are 8.3 names in any case keep them; the others get aliases.
        self.assertEqual(entries["readme.txt"][:3], ("README.TXT", "88", WHEN))
        self.assertEqual(entries["REPORT.DOC"][:3], ("REPORT.DOC", "1", WHEN))
        self.assertEqual(entries["Long Folder Name"][1], "<DIR>")
        self.assertRegex(entries["Loewe notes.doc"][0], r"^LO[0-9A-F]{4}~1\.DOC$")
        self.assertEqual(entries["Loewe notes.doc"][1], "1234")
        self.assertRegex(entries["a.b.c"][0], r"^AB[0-9A-F]{4}~1\.C$")
        # The exact layout of a line.
        self.assertIn("README   TXT          88  %s  readme.txt" % WHEN, lines)
        self.assertIn("%-8s DOC        1234  %s  Loewe notes.doc"
                      % (entries["Loewe notes.doc"][0][:8], WHEN), lines)
        # The DOS names in the order the programs find them.
        self.assertEqual([e[0] for e in listing(r.out)], sorted(e[0] for e in listing(r.out)))

    def test_the_names_are_those_the_programs_see(self):
        shown = sorted(e[0] for e in listing(self.run_tool("C:\\").out))
        self.assertEqual(shown, nq_names(self.root))
        folder = [e[0] for e in listing(self.run_tool("C:\\").out) if e[3] == "Long Folder Name"][0]
        inner = sorted(e[0] for e in listing(self.run_tool("C:\\" + folder).out))
        self.assertEqual(inner, nq_names(self.root, "C:\\" + folder + "\\*.*"))

    def test_an_alias_leads_into_its_folder(self):
        folder = [e[0] for e in listing(self.run_tool("C:\\").out) if e[3] == "Long Folder Name"][0]
        for spec in ("C:\\" + folder, "C:\\" + folder.lower() + "\\", "c:" + folder):
            with self.subTest(spec=spec):
                r = self.run_tool(spec)
                self.assertEqual(r.code, 0, r)
                self.assertEqual(sorted(e[3] for e in listing(r.out)), ["SHORT.TXT", "inner file.text"])

    def test_a_pattern_or_a_single_name(self):
        r = self.run_tool("C:\\*.DOC")
        self.assertEqual(sorted(e[3] for e in listing(r.out)), ["Loewe notes.doc", "REPORT.DOC"])
        alias = [e[0] for e in listing(r.out) if e[3] == "Loewe notes.doc"][0]
        r = self.run_tool("C:\\" + alias)
        self.assertEqual([e[3] for e in listing(r.out)], ["Loewe notes.doc"])
        self.assertTrue(r.out.endswith("\n1 entry\n"), r.out)
        r = self.run_tool("C:\\*.XYZ")
        self.assertEqual((r.code, r.out), (0, "0 entries\n"))

    def test_the_current_drive_and_directory_when_no_drive_is_given(self):
        r = h.run(DOSDRIVES, ["*.TXT"], drives={"C": self.root})
        self.assertEqual([e[3] for e in listing(r.out)], ["readme.txt"])

    def test_control_characters_of_host_names_cannot_reach_the_terminal(self):
        h.make_tree(self.root, {"bad\x1b[2Jname\n.txt": b""})
        r = self.run_tool("C:\\*.TXT")
        self.assertEqual(r.code, 0)
        self.assertNotIn("\x1b", r.out)
        self.assertIn("bad?[2Jname?.txt", [e[3] for e in listing(r.out)])

    def test_c1_control_characters_of_host_names_cannot_reach_the_terminal(self):
        # (host name, as dosdrives shows it): U+0080-U+009F in UTF-8 and a bare byte
        # 80h-9Fh (9Bh starts an escape sequence on a terminal in 8-bit mode) as '?';
        # characters whose UTF-8 holds such a byte, and other bytes, as they are.
        cases = [
            ("nel\u0085x.txt".encode(), b"nel?x.txt"),
            ("csi\u009b2J.txt".encode(), b"csi?2J.txt"),
            (b"bare\x9b2J\x80.txt", b"bare?2J?.txt"),
            ("ok\u00db\u00e9.txt".encode(), "ok\u00db\u00e9.txt".encode()),
            (b"latin\xe9.txt", b"latin\xe9.txt"),
        ]
        for name, _ in cases:
            with open(os.path.join(os.fsencode(self.root), name), "wb"):
                pass
        r = self.run_tool("C:\\*.TXT")
        self.assertEqual(r.code, 0)
        shown = [e[3].encode("latin-1") for e in listing(r.out)]
        for name, expected in cases:
            with self.subTest(name=name):
                self.assertIn(expected, shown)
        self.assertFalse(any(0x80 <= b <= 0x9F for e in shown for b in e.replace("\u00db".encode(), b"")), shown)

    def test_what_leads_nowhere(self):
        cases = [
            ("Q:", "dosdrives: Q: is no drive\n"),
            ("C:\\NOPE\\*.*", "dosdrives: no such DOS path: C:\\NOPE\\*.*\n"),
            ("C:\\NOFILE.TXT", "dosdrives: no such file or directory: C:\\NOFILE.TXT\n"),
            ("C:\\Loewe notes.doc", "dosdrives: no such DOS path: C:\\Loewe notes.doc\n"),
        ]
        for spec, message in cases:
            with self.subTest(spec=spec):
                r = self.run_tool(spec)
                self.assertEqual((r.code, r.out, r.err), (1, "", message))


class ImageDrive(unittest.TestCase):
    def test_an_image_lists_its_own_names(self):
        with tempfile.TemporaryDirectory() as work:
            image = h.fat_image(os.path.join(work, "disk.img"),
                                files={"DOCS/": None, "DOCS/NOTES.TXT": b"abc", "README.TXT": b"x" * 10})
            r = h.run(DOSDRIVES, ["A:\\"], drives={"A": image})
            self.assertEqual(r.code, 0, r)
            self.assertEqual(r.out.splitlines()[0], "A: is an image drive: its names are the DOS names")
            self.assertEqual([e[:2] + (e[3],) for e in listing(r.out)],
                             [("DOCS", "<DIR>", None), ("README.TXT", "10", None)])
            r = h.run(DOSDRIVES, ["A:\\DOCS"], drives={"A": image})
            self.assertEqual([(e[0], e[1]) for e in listing(r.out)], [("NOTES.TXT", "3")])


if __name__ == "__main__":
    h.main()
