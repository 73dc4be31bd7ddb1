"""The show compiler and dumper: exact bytes, round trips and errors."""

import os
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "harness"))
import dosharness as h  # noqa: E402

SHOWC = h.program_arguments(["showc"])["showc"]


def word(v):
    return struct.pack("<H", v)


def chain(data):
    """The file form of a chain: 14 data bytes and a continuation byte per group."""
    data = bytes(data)
    if len(data) % 14 or not data:
        data += bytes(14 - len(data) % 14)
    groups = [data[i:i + 14] for i in range(0, len(data), 14)]
    out = b""
    for i, g in enumerate(groups):
        out += g + (b"\xff" if i + 1 < len(groups) else b"\x00")
    return out


def tail(settings, typein=b" " * 80, macros=b""):
    """Everything after the slides for a show without authoring sections."""
    return (word(1) + settings + bytes(80 + 25 + 16 + 7) + typein + b"\x00" + word(0) +
            word(0) + word(0) + word(0) + word(0) + bytes(4) +
            (macros or (word(36) + bytes(10)) * 10))


def default_settings(current=1, idle=0):
    s = bytearray(100)
    s[0:2] = word(current)
    s[44:46] = word(idle)
    s[48] = 0x20
    s[50] = 0x07
    s[56] = 0x70
    s[58] = 0x07
    return bytes(s)


class Work(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="showc-")
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", self.dir]))

    def path(self, name):
        return os.path.join(self.dir, name)

    def compile(self, text, expect_ok=True):
        with open(self.path("in.txt"), "w", encoding="utf-8") as f:
            f.write(text)
        r = subprocess.run([SHOWC, "compile", self.path("in.txt"), self.path("out.pvx")],
                           capture_output=True)
        if expect_ok:
            self.assertEqual(r.returncode, 0, r.stderr)
            with open(self.path("out.pvx"), "rb") as f:
                return f.read()
        return r

    def dump(self, data, expect_ok=True):
        with open(self.path("dump.pvx"), "wb") as f:
            f.write(data)
        r = subprocess.run([SHOWC, "dump", self.path("dump.pvx")], capture_output=True)
        if expect_ok:
            self.assertEqual(r.returncode, 0, r.stderr)
            return r.stdout.decode("utf-8")
        return r


class ExactBytes(Work):
    def test_minimal_show(self):
        expected = (b"Type D" + word(1) + word(0) + word(1) + bytes(12) + tail(default_settings()))
        self.assertEqual(self.compile("slide\n"), expected)

    def test_run_packing_and_records(self):
        data = self.compile("idle 4\nslide\ntimer 36\nchars\n|AAAB{00}C\n"
                            "action on=cursor:PgDn do=goto to=slide:1 tone=low\n")
        plane = b"\x00\x03\x41\x42\x00\x00\x43" + b"\x00\xff\x00" * 7 + b"\x00\xd1\x00" + b"\x00\x01"
        record = word(0) + word(1) + word(1) + word(0) + word(0) + word(1 | 36 << 3) + word(1) + word(0)
        action = word(6) + bytes([0, 2, 81, 254, 0, 1, 0, 0]) + bytes(4)
        expected = (b"Type D" + word(1) + record + chain(plane) + chain(action) +
                    tail(default_settings(idle=4)))
        self.assertEqual(data, expected)

    def test_macro_steps_seven_to_a_cell(self):
        data = self.compile("slide\nmacro 0\nsteps 'a' 'b' 'c' 'd' 'e' 'f' 'g' 'h' Alt-B F3\n")
        slots = word(36) + word(10) + word(0) + word(0) + word(1) + word(0) + (word(36) + bytes(10)) * 9
        steps = bytes([0, 97, 0, 98, 0, 99, 0, 100, 0, 101, 0, 102, 0, 103, 0, 104, 1, 48, 2, 61])
        self.assertTrue(data.endswith(slots + chain(steps)))


class RoundTrip(Work):
    SHOW = """current 2
idle 9
draw-items 1
fill-char 0xB0
fill-attribute 0x1E
typein "typed {7B}text"
typein-length 10
settings 20 01 02 03
named-attribute "Inverse" 0 0x70
flag-a 3
chain-a 01 02 03
chain-b 04
flag-c 1
c-record 01 02 03 04 05 06 07 08 09 0A 00 00 00 00 00 00
c-chain12 0A 0B
authoring-words 1 2

slide
number 7
timer 100
seek-a
clear-typein
authoring-flags 5
authoring-record 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10
chars
|╔══╗ Box ☺ drawn
|║  ║{00}gap trailing blank{20}
attrs
legend w=07 r=4F h=8F
|ww rrr     h
cursor 3 4 shape=0x0D
item own
item typein 5 6
item placeholder 6 0 data=01020304050607080900
item slide 2 -3 10
item kind 1 0 0
action on=letter:'q' do=end to=end
action on=class:alnum do=typein to=0
action on=timer:3 do=goto to=prev tone=3:40 timer=2 chain='2' byte2=9 data=01020304

slide
own-actions yes
packed-chars 05 00 03 41 00 00 07 00 01
attrs 0x1F
no-cursor

global
action on=idle do=chain to=end chain='5'
action on=17 do=12 to=4

macro 4
state 0
position 3
description 00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF
steps 'x' Alt-B 'y' Enter 0:0 1:200

macro 9
length 30
steps 'z'
"""

    def test_text_to_file_to_text_to_file(self):
        first = self.compile(self.SHOW)
        text = self.dump(first)
        second = self.compile(text)
        self.assertEqual(first, second)
        self.assertEqual(self.dump(second), text)
        for line in ("number 7", "timer 100", "seek-a", "clear-typein", "item slide 2 -3 10",
                     "action on=letter:'q' do=end to=end", "steps 'x' Alt-B 'y' Enter 0:0 1:200",
                     "|║  ║{00}gap trailing blank{20}", "packed-chars 05 00 03 41 00 00 07 00 01 00 00 00 00 00"):
            self.assertIn(line + "\n", text)

    def test_files_the_compiler_would_not_write(self):
        # Trailing bytes, a cursor flag of another value, unusual tone bytes:
        # every field survives the dump.
        data = self.compile("slide\ncursor 1 2 flag=300\naction on=99:7 do=77 to=5 tone=0:9\n")
        data += b"\x01\x02\x03"
        text = self.dump(data)
        self.assertEqual(self.compile(text), data)

    def test_fields_next_to_authoring_bytes_and_an_own_item_with_data(self):
        # Authoring bytes on both sides of the named settings (49, 51, 55-59
        # around fill-attribute, footer and box), and an own-screen item at
        # row and column 0 that carries authoring data.
        settings = bytearray(default_settings())
        settings[50], settings[56], settings[58] = 0x1E, 0x4F, 0x30
        for at in (49, 51, 55, 57, 59):
            settings[at] = 0xA0 + at - 49
        record = word(0) + word(1) + word(0) + word(0) + word(1) + word(0) + word(0) + word(0)
        items = bytes(14) + word(2) + bytes([0, 0]) + bytes(range(1, 11))
        data = b"Type D" + word(1) + record + chain(items) + tail(bytes(settings))
        text = self.dump(data)
        self.assertIn("item own data=0102030405060708090A\n", text)
        self.assertEqual(self.compile(text), data)


class Errors(Work):
    def test_bad_text_is_reported_as_file_line_message(self):
        # The form editors and compilers use: FILE:LINE: message, one line on
        # standard error.  What the whole text lacks is reported at its end.
        cases = [
            ("slide\nchars\n" + "|x\n" * 26, 28, "a screen has 25 rows"),
            ("slide\nbogus 1\n", 2, "unknown word: bogus"),
            ("slide\naction on=cursor do=goto to=slide:0\n", 2, "expected a number from 1 to 65530: 0"),
            ("slide\nchars\n|" + "x" * 81 + "\n", 3, None),
            ("slide\nattrs\n|z\n", 3, '"z" is not in the legend'),
            ("idle 70000\nslide\n", 1, "expected a number from 0 to 65535: 70000"),
            ("", 1, "a show needs at least one slide"),
            ("# only a comment\n\n", 2, "a show needs at least one slide"),
            ("slide\nchars\n|{zz}\n", 3, "a { must begin an escape such as {7B}"),
            ('slide\nchars "x\n', 2, 'a quote " is not closed'),
            # Code points in hexadecimal, as Unicode writes them.
            ("slide\nchars\n|a \u2014 b\n", 3, "character U+2014 is not in code page 437"),
            ('typein "\u00e9\u20ac"\nslide\n', 1, "character U+20AC is not in code page 437"),
            ("slide\nchars\n|\U0001F600\n", 3, "character U+1F600 is not in code page 437"),
        ]
        for text, line, message in cases:
            with self.subTest(text=text[:30]):
                r = self.compile(text, expect_ok=False)
                self.assertEqual(r.returncode, 1)
                prefix = "%s:%d: " % (self.path("in.txt"), line)
                err = r.stderr.decode("utf-8")
                self.assertTrue(err.startswith(prefix), err)
                self.assertEqual(err.count("\n"), 1, err)
                if message:
                    self.assertEqual(err, prefix + message + "\n")

    def test_macro_text_errors_name_their_line(self):
        source = self.path("macros.txt")
        with open(source, "w", encoding="utf-8") as f:
            f.write("macro A\nsteps 'x'\nbogus\n")
        r = subprocess.run([SHOWC, "compile-macros", source, self.path("out.qm1")], capture_output=True)
        self.assertEqual(r.returncode, 1)
        self.assertTrue(r.stderr.decode().startswith(source + ":3: "), r.stderr)

    def test_files_that_cannot_be_read_or_written(self):
        with open(self.path("in.txt"), "w") as f:
            f.write("slide\n")
        missing = self.path("missing.txt")
        for args, message in (
                (["compile", missing, self.path("out.pvx")], "showc: cannot read %s: No such file or directory\n" % missing),
                (["compile", self.path("in.txt"), self.path("no/such/out.pvx")],
                 "showc: cannot write %s: No such file or directory\n" % self.path("no/such/out.pvx")),
        ):
            with self.subTest(args=args[0:2]):
                r = subprocess.run([SHOWC] + args, capture_output=True)
                self.assertEqual((r.returncode, r.stderr.decode()), (1, message))

    def test_command_line(self):
        r = subprocess.run([SHOWC, "--version"], capture_output=True)
        self.assertEqual((r.returncode, r.stdout), (0, b"showc, Quennet Issue, version 1.0\n"))
        r = subprocess.run([SHOWC, "--help"], capture_output=True)
        self.assertEqual(r.returncode, 0)
        self.assertTrue(r.stdout.startswith(b"Usage: showc compile"))
        for args in ([], ["compile"], ["dump"], ["frobnicate", "a", "b"]):
            with self.subTest(args=args):
                r = subprocess.run([SHOWC] + args, capture_output=True)
                self.assertEqual((r.returncode, r.stdout), (2, b""))
                self.assertTrue(r.stderr.startswith(b"Usage: showc compile"))

    def test_dump_of_a_cut_file(self):
        data = self.compile("slide\nchars\n|abc\n")
        for n in (0, 5, 7, 20, 40, len(data) - 1):
            with self.subTest(cut=n):
                r = self.dump(data[:n], expect_ok=False)
                self.assertEqual(r.returncode, 1)
                self.assertIn("the file ends here", r.stderr.decode())


if __name__ == "__main__":
    h.main()
