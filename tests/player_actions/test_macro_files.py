"""showc and macro files: the bytes compile-macros writes, dump-macros and back, and the
errors of both."""

import os
import struct
import subprocess
import tempfile
import unittest

import showrun as s


def showc(*args):
    return subprocess.run([s.SHOWC] + list(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE)


class MacroFiles(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="showc-macros-")
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", self.dir]))

    def path(self, name):
        return os.path.join(self.dir, name)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def compile(self, text):
        with open(self.path("m.txt"), "w", encoding="utf-8") as f:
            f.write(text)
        r = showc("compile-macros", self.path("m.txt"), self.path("M.QM1"))
        return r, (open(self.path("M.QM1"), "rb").read() if r.returncode == 0 else None)

    def test_the_bytes_of_a_macro_file(self):
        r, data = self.compile("# two macros\nmacro B\nsteps 'x' Alt-C F3\n"
                               "macro Z\nstate 0\ndescription %s\nsteps Enter\n" % ("AB" * 16))
        self.assertEqual(r.returncode, 0, r.stderr)
        idle = struct.pack("<6H", 36, 0, 0, 0, 0, 0)
        slots = [idle] * 26
        slots[1] = struct.pack("<6H", 36, 3, 0, 0, 1, 0)
        slots[25] = struct.pack("<6H", 0, 1, 0, 1, 1, 0)
        chain_b = bytes([0, ord("x"), 1, 46, 2, 61]) + bytes(8) + b"\x00"
        chain_z = bytes([1, 13]) + bytes(12) + b"\x00"
        self.assertEqual(data, b"Type M" + b"".join(slots) + chain_b + b"\xab" * 16 + chain_z)

    def test_long_macros_take_several_cells(self):
        _, data = self.compile("macro A\nsteps " + " ".join("'%s'" % c for c in "abcdefghij") + "\n")
        body = data[6 + 312:]
        self.assertEqual(len(body), 30)
        self.assertEqual(body[14], 0xFF)  # another group follows
        self.assertEqual(body[29], 0x00)

    def test_dump_and_compile_again(self):
        text = ("macro A\nsteps 'x' Alt-B 'y' 1:200 Shift-F4\nmacro B\nposition 7\nlast-cell 9\n"
                "steps 'z'\nmacro Q\nlength 20\nstep-cells 0141\n")
        _, first = self.compile(text)
        r = showc("dump-macros", self.path("M.QM1"))
        self.assertEqual(r.returncode, 0, r.stderr)
        dumped = r.stdout.decode("utf-8")
        self.assertIn("steps 'x' Alt-B 'y' 1:200 Shift-F4", dumped)
        _, second = self.compile(dumped)
        self.assertEqual(second, first)
        # Another signature and bytes after the end come back too.
        weird = b"type m" + first[6:] + b"\x01\x02"
        with open(self.path("W.QM1"), "wb") as f:
            f.write(weird)
        r = showc("dump-macros", self.path("W.QM1"), self.path("w.txt"))
        self.assertEqual(r.returncode, 0, r.stderr)
        r = showc("compile-macros", self.path("w.txt"), self.path("W2.QM1"))
        self.assertEqual(open(self.path("W2.QM1"), "rb").read(), weird)

    def test_a_macro_block_reads_and_writes_alike_in_a_show_and_a_macro_file(self):
        # The lines of a block, the step chain they give (14 bytes a cell, one cell at the
        # least: a file's chain always has one) and the lines a dump gives back.
        cell = lambda *b: bytes(b) + bytes(14 - len(b))
        cases = [
            ("step-cells\n", cell(), "steps\n"),
            ("steps\n", cell(), "steps\n"),
            ("length 3\nstep-cells 0078\n", cell(0, 0x78), "steps 'x' 0:0 0:0\n"),
            ("step-cells 0141\n", cell(1, 0x41), "step-cells " + " ".join(["01", "41"] + ["00"] * 12) + "\n"),
            ("length 2\nstep-cells " + "01" * 15 + "\n", bytes([1] * 15) + bytes(13),
             "length 2\nstep-cells " + " ".join(["01"] * 15 + ["00"] * 13) + "\n"),
            ("steps " + "'a' " * 8 + "\n", (b"\x00a" * 8) + bytes(12), "steps" + " 'a'" * 8 + "\n"),
        ]
        for lines, steps, dumped in cases:
            with self.subTest(lines=lines):
                groups = [steps[i:i + 14] for i in range(0, len(steps), 14)]
                chain = b"".join(g + (b"\xff" if i + 1 < len(groups) else b"\x00")
                                 for i, g in enumerate(groups))
                r, macro_file = self.compile("macro E\n" + lines)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(macro_file[6 + 312:], chain)
                with open(self.path("s.txt"), "w", encoding="utf-8") as f:
                    f.write("slide\nmacro 4\n" + lines)
                r = showc("compile", self.path("s.txt"), self.path("S.PVX"))
                self.assertEqual(r.returncode, 0, r.stderr)
                show = self.read("S.PVX")
                self.assertTrue(show.endswith(chain), show[-40:])
                # Dumped, both give the same lines, and compiled again the same bytes.
                macro_text = showc("dump-macros", self.path("M.QM1")).stdout.decode("utf-8")
                self.assertEqual(macro_text, "\nmacro E\n" + dumped)
                r = showc("dump", self.path("S.PVX"), self.path("s2.txt"))
                self.assertEqual(r.returncode, 0, r.stderr)
                show_text = self.read("s2.txt").decode("utf-8")
                self.assertTrue(show_text.endswith("\nmacro 4\n" + dumped), show_text)
                self.assertEqual(self.compile(macro_text)[1], macro_file)
                showc("compile", self.path("s2.txt"), self.path("S2.PVX"))
                self.assertEqual(self.read("S2.PVX"), show)

    def test_errors(self):
        # FILE:LINE: message, the form editors and compilers use.
        cases = [("macro 1\n", 1, "macro takes a slot letter from A to Z"),
                 ("macro a\n", 1, "macro takes a slot letter from A to Z"),
                 ("macro A\nsteps Nothing\n", 2, "unknown key: Nothing"),
                 ("macro A\nlength 70000\n", 2, "expected a number from 0 to 65535: 70000"),
                 ("macro A\ndescription 0102\n", 2, "expected 16 bytes"),
                 ("signature \"Type\"\n", 1, "signature takes a quoted text of 6 characters"),
                 ("steps 'x'\n", 1, "unknown statement: steps")]
        for text, line, message in cases:
            with self.subTest(text=text):
                r, _ = self.compile(text)
                self.assertEqual(r.returncode, 1)
                self.assertEqual(r.stderr.decode(), "%s:%d: %s\n" % (self.path("m.txt"), line, message))
        _, good = self.compile("macro A\nsteps 'x'\n")
        for cut, where in ((4, "offset 0, the signature"), (100, "offset 100, macro H"),
                           (len(good) - 1, "offset 318, macro A")):
            with self.subTest(cut=cut):
                with open(self.path("C.QM1"), "wb") as f:
                    f.write(good[:cut])
                r = showc("dump-macros", self.path("C.QM1"))
                self.assertEqual(r.returncode, 1)
                self.assertIn(where, r.stderr.decode())
                self.assertIn("the file ends here", r.stderr.decode())
        self.assertEqual(showc("compile-macros", self.path("m.txt")).returncode, 2)


if __name__ == "__main__":
    s.main()
