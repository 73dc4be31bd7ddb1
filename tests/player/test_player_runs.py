"""Runs of MORVIX on the headless machine, with shows compiled by showc.

Each run plays in a fresh directory that serves as drive C (the player's
current directory), and is checked through standard output, the exit code
and the machine's record (frames, tones, exit)."""

import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "harness"))
sys.path.insert(0, os.path.dirname(__file__))
import dosharness as h  # noqa: E402
import pclog  # noqa: E402

PROGRAMS = h.program_arguments(["morvix", "showc"])
MORVIX = PROGRAMS["morvix"]
SHOWC = PROGRAMS["showc"]

USAGE = (b"\aMORVIX: Unknown option.  Usage is: MORVIX filename options\r\n\r\n"
         b"        Options are: -snow, -ega, -compaq, -slow, -macros, -xlate, -mem\r\n\r\n")
BAD_XLATE = b"MORVIX: Bad hex number in -xlate.\r\n\a"
BAD_MEM = b"MORVIX: Bad -mem value.  Max 999.\r\n\a"
BAD_MODE = (b"KOVA: Cannot run in current screen mode.\r\n\r\n      Use: mode mono    or\r\n"
            b"           mode bw80    or\r\n           mode co80\r\n\a")

FOOTER = "Fatal Error: Press \u25c4\u2518 to Exit"

TWO_SLIDES = """
slide
chars
|First slide
slide
chars
|Second slide
"""

# Slide 1 has an action list of its own, so only an event moves it on.
WAITING = """
slide
own-actions yes
chars
|Waiting slide
slide
chars
|Next slide
"""


def compile_show(directory, name, text):
    source = os.path.join(directory, name + ".txt")
    with open(source, "w", encoding="utf-8") as f:
        f.write(text)
    out = os.path.join(directory, name)
    subprocess.run([SHOWC, "compile", source, out], check=True)
    os.remove(source)
    with open(out, "rb") as f:
        return f.read()


class Player:
    """A directory of shows and runs of the player in it."""

    def __init__(self, test):
        self.dir = tempfile.mkdtemp(prefix="morvix-")
        test.addCleanup(lambda: subprocess.run(["rm", "-rf", self.dir]))

    def show(self, name, text):
        return compile_show(self.dir, name, text)

    def file(self, name, data):
        path = os.path.join(self.dir, *name.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)

    def run(self, args=(), keys=(), env=None, idle_limit=200):
        result, log = h.run_virtual(MORVIX, args, key_lines=keys, cwd=self.dir, env=env,
                                    idle_limit=idle_limit)
        return result, pclog.Record(log)


def box_lines(frame):
    """The text rows inside a framed box, without the frame."""
    lines = []
    for row in frame.rows:
        if "\u2502" in row:
            left = row.index("\u2502")
            right = row.rindex("\u2502")
            lines.append(row[left + 1:right].rstrip())
    return lines


class CommandLine(unittest.TestCase):
    def test_errors_are_written_before_the_screen_is_touched(self):
        cases = [
            (["-snowy"], USAGE), (["-sno"], USAGE), (["-"], USAGE), (["show", "-bad"], USAGE),
            (["-xlate", "700"], BAD_XLATE), (["-xlate", "-mem"], BAD_XLATE),
            (["-xlate", "70g7"], BAD_XLATE),
            (["-mem", "1000"], BAD_MEM), (["-mem", "12x"], BAD_MEM), (["-MEM", "-1"], BAD_MEM),
        ]
        p = Player(self)
        for args, text in cases:
            with self.subTest(args=args):
                r, record = p.run(args)
                self.assertEqual(r.stdout, text)
                self.assertEqual(r.code, 0)
                self.assertEqual(record.frames, [])
                self.assertEqual(record.of("M"), [])
                self.assertEqual(record.exit(), (0, "0"))

    def test_accepted_options(self):
        p = Player(self)
        p.show("SHOW.PVX", TWO_SLIDES)
        for args in (["-SNOW"], ["-slow"], ["-ega"], ["-compaq"], ["-xxx"], ["-macros"],
                     ["-mem", "999"], ["-mem", "0999"], ["-mem"], ["-xlate"], ["-mem", "0"]):
            with self.subTest(args=args):
                r, record = p.run(["SHOW"] + args)
                self.assertEqual(r.code, 0)
                self.assertIn("Second slide", record.last_frame().rows[0])

    def test_the_last_name_wins(self):
        p = Player(self)
        p.show("A.PVX", "slide\nchars\n|Show A\n")
        p.show("B.PVX", "slide\nchars\n|Show B\n")
        r, record = p.run(["a", "b"])
        self.assertEqual(r.code, 0)
        self.assertTrue(record.last_frame().rows[0].startswith("Show B"))


    def test_a_long_name_is_cut_to_50_characters(self):
        p = Player(self)
        directory = "D1234567/D2234567/D3234567/D4234567/D5234567/"
        p.file(directory + "SHOW1.PVX", p.show("SHOW.PVX", "slide\nchars\n|Cut name\n"))
        name = directory.replace("/", "\\") + "SHOW1" + "2345678901"  # 60 characters
        self.assertEqual(len(name), 60)
        r, record = p.run([name])
        self.assertEqual(r.code, 0)
        self.assertTrue(record.frames[0].rows[0].startswith("Cut name"))


class StartUp(unittest.TestCase):
    def test_modes(self):
        p = Player(self)
        p.show("SHOW.PVX", TWO_SLIDES)
        for mode in ("1", "4", "0", "13"):
            with self.subTest(mode=mode):
                r, record = p.run(["SHOW"], env={"PC_MODE": mode})
                self.assertEqual(r.stdout, BAD_MODE)
                self.assertEqual(r.code, 1)
                self.assertEqual(record.frames, [])
        for mode in ("2", "3", "7"):
            with self.subTest(mode=mode):
                r, record = p.run(["SHOW"], env={"PC_MODE": mode})
                self.assertEqual(r.code, 0)
                self.assertEqual(record.of("M"), [(18, [mode])])  # the mode set again at the end

    def test_banner_then_a_one_second_pause(self):
        p = Player(self)
        p.show("SHOW.PVX", "slide\n")
        r, record = p.run(["SHOW"])
        lines = r.stdout.split(b"\r\n")
        self.assertEqual(len(lines), 3)
        self.assertEqual(lines[2], b"")
        for line in lines[:2]:
            self.assertIn(b"Copyright", line)
            self.assertIn(b"Quennet", line)
            self.assertLess(len(line), 80)  # no line wraps on an 80-column screen
        self.assertEqual(record.frames[0].tick, 18)
        # The cursor is hidden before the first frame.
        self.assertEqual(record.of("C")[0], (0, ["0", "0", "0"]))

    def test_a_key_ends_the_pause_and_is_dropped(self):
        p = Player(self)
        p.show("SHOW.PVX", WAITING)
        r, record = p.run(["SHOW"], keys=["5 x"], idle_limit=40)
        self.assertEqual(r.code, 124)
        self.assertEqual([f.tick for f in record.frames], [5])
        self.assertTrue(record.frames[0].rows[0].startswith("Waiting slide"))
        self.assertEqual(record.exit(), (45, "idle"))
        # A key after the pause moves the show on.
        r, record = p.run(["SHOW"], keys=["5 x", "30 y"])
        self.assertEqual(r.code, 0)
        self.assertEqual([f.tick for f in record.frames], [5, 30])
        self.assertTrue(record.frames[1].rows[0].startswith("Next slide"))

    def test_break_in_the_pause_ends_quietly(self):
        p = Player(self)
        p.show("SHOW.PVX", TWO_SLIDES)
        r, record = p.run(["SHOW"], keys=["7 Break"])
        self.assertEqual(r.code, 0)
        self.assertEqual(record.frames, [])
        self.assertEqual(record.exit(), (7, "0"))


class Playing(unittest.TestCase):
    def test_minimal_show_shows_one_frame_of_fill(self):
        p = Player(self)
        p.show("SHOW.PVX", "fill-char '.'\nfill-attribute 0x1E\nslide\n")
        r, record = p.run(["SHOW"])
        self.assertEqual(r.code, 0)
        self.assertEqual(len(record.frames), 1)
        frame = record.frames[0]
        self.assertEqual(frame.rows, ["." * 80] * 25)
        self.assertEqual(frame.attributes, [[0x1E] * 80] * 25)
        self.assertEqual(record.exit(), (18, "0"))

    def test_slide_screen_over_the_fill(self):
        p = Player(self)
        p.show("SHOW.PVX", "fill-char '#'\nfill-attribute 0x07\nslide\nchars\n|ab{00}d\nattrs\n"
                           "legend r=4F\n|r r\n")
        r, record = p.run(["SHOW"])
        frame = record.frames[0]
        self.assertEqual(frame.rows[0][:5], "ab#d#")
        self.assertEqual(frame.attributes[0][:4], [0x4F, 0x07, 0x4F, 0x07])
        self.assertEqual(frame.rows[1], "#" * 80)

    def test_slide_timer_and_idle_timer(self):
        p = Player(self)
        p.show("TIMED.PVX", "slide\ntimer 36\nchars\n|one\nslide\nchars\n|two\n")
        r, record = p.run(["TIMED"])
        self.assertEqual([f.tick for f in record.frames], [18, 54])
        p.show("IDLE.PVX", "idle 2\n" + WAITING)
        r, record = p.run(["IDLE"])
        self.assertEqual([f.tick for f in record.frames], [18, 54])
        self.assertEqual(r.code, 0)

    def test_idle_count_starts_again_after_a_delivered_key(self):
        p = Player(self)
        p.show("SHOW.PVX", "idle 2\nslide\nown-actions yes\naction on=lower:'q' do=none\n"
                           "action on=idle do=goto to=next\nchars\n|Waiting\nslide\nchars\n|Next\n")
        # A key 35 ticks into the count is delivered (and claimed with no
        # action): the next wait counts 36 ticks afresh.
        r, record = p.run(["SHOW"], keys=["53 q"])
        self.assertEqual([f.tick for f in record.frames], [18, 89])
        self.assertTrue(record.frames[1].rows[0].startswith("Next"))
        # A macro key is not delivered: the count it fell into runs on.
        r, record = p.run(["SHOW"], keys=["53 Alt-A"])
        self.assertEqual(record.frames[-1].tick, 54)
        self.assertTrue(record.frames[-1].rows[0].startswith("Next"))

    def test_waiting_forever_meets_the_idle_limit(self):
        p = Player(self)
        p.show("SHOW.PVX", WAITING)
        r, record = p.run(["SHOW"], idle_limit=1000)
        self.assertEqual(r.code, 124)
        self.assertEqual(record.exit(), (1000, "idle"))

    def test_break_while_showing(self):
        p = Player(self)
        p.show("SHOW.PVX", WAITING)
        r, record = p.run(["SHOW"], keys=["40 Break"])
        self.assertEqual(r.code, 0)
        self.assertEqual(record.tones(), [(41, 1280, 1)])

    def test_xlate(self):
        p = Player(self)
        p.show("SHOW.PVX", "slide\nchars\n|x\nattrs 0x1F\nlegend i=70\n|ii\n")
        r, record = p.run(["SHOW", "-xlate", "7007"])
        self.assertEqual(record.frames[0].attributes, [[0x07] * 80] * 25)
        r, record = p.run(["SHOW", "-xlate"])
        self.assertEqual(record.frames[0].attributes[0][:3], [0x70, 0x70, 0x07])
        r, record = p.run(["SHOW", "-xlate", "1F4E"])
        self.assertEqual(record.frames[0].attributes[0][:3], [0x70, 0x70, 0x4E])

    def test_lower_case_signature_and_directory_with_a_dot(self):
        p = Player(self)
        data = bytearray(p.show("SHOW.PVX", "slide\nchars\n|lower d\n"))
        data[5] = ord("d")
        p.file("A.B/SHOW.PVX", bytes(data))
        r, record = p.run(["A.B\\SHOW"])
        self.assertEqual(r.code, 0)
        self.assertTrue(record.frames[0].rows[0].startswith("lower d"))

    def test_default_show(self):
        p = Player(self)
        p.show("_FILE_0.PVX", "slide\nchars\n|Default show\n")
        r, record = p.run([])
        self.assertEqual(r.code, 0)
        self.assertTrue(record.frames[0].rows[0].startswith("Default show"))


class Fatal(unittest.TestCase):
    def check_fatal(self, p, args, text):
        # Enter ends it, and the run is no success.
        r, record = p.run(args, keys=["40 Enter"])
        self.assertEqual(r.code, 1)
        frame = record.last_frame()
        self.assertEqual(box_lines(frame), [text, FOOTER])
        # The fatal tone replaces the error tone; the mode is reset at the end.
        self.assertEqual(record.tones()[0][1:], (4096, 2))
        self.assertEqual(record.exit(), (40, "1"))
        return frame

    def test_loading_failures(self):
        p = Player(self)
        good = p.show("GOOD.PVX", TWO_SLIDES)
        bad_signature = bytearray(good)
        bad_signature[0:6] = b"Type X"
        p.file("BADSIG.PVX", bytes(bad_signature))
        p.file("CUT.PVX", good[:40])
        p.file("TINY.PVX", b"Typ")
        big = "slide\npacked-chars" + " 41" * (320 * 14) + "\n"
        p.show("BIG.PVX", big)
        cases = [
            (["NOSUCH"], "-- FILE NOT FOUND --"),
            (["SHOW.X"], "-- DON'T PUT EXTENSION ON FILENAME --"),
            (["DIR\\SHOW.PVX"], "-- DON'T PUT EXTENSION ON FILENAME --"),
            (["BADSIG"], "-- ERROR READING .PVX FILE --"),
            (["CUT"], "-- ERROR READING .PVX FILE --"),
            (["TINY"], "-- ERROR READING .PVX FILE --"),
            (["BIG", "-mem", "0"], "-- ERROR READING .PVX FILE --"),
            ([], "-- PLEASE PROVIDE A FILE NAME TO RUN --"),
        ]
        for args, text in cases:
            with self.subTest(args=args):
                self.check_fatal(p, args, text)
        r, record = p.run(["BIG"])  # the default pool holds it
        self.assertEqual(r.code, 0)

    def test_damaged_default_show(self):
        p = Player(self)
        good = p.show("GOOD.PVX", TWO_SLIDES)
        p.file("_FILE_0.PVX", good[:-3])
        frame = self.check_fatal(p, [], "-- ERROR LOADING _FILE_0.PVX --")
        # After a failed load only the fill and the box are shown.
        self.assertEqual(frame.rows[0], " " * 80)

    def test_every_cut_of_a_show_is_an_error_never_a_crash(self):
        p = Player(self)
        text = ("current 2\nidle 3\nnamed-attribute \"Normal\" 0 0x07\nflag-a 1\nchain-a 01\n"
                "flag-c 1\nc-record 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\nc-chain12 05\n"
                "slide\nauthoring-record 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10\nchars\n|a\n"
                "attrs 0x07\ncursor 1 1\nitem own\naction on=idle do=goto to=slide:2\n"
                "slide\nchars\n|b\nglobal\naction on=function:F1 do=end to=end\n"
                "macro 0\ndescription 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\nsteps 'a' 'b'\n")
        data = p.show("FULL.PVX", text)
        for n in range(len(data)):
            p.file("CUT.PVX", data[:n])
            r, record = p.run(["CUT"], keys=["30 Enter"])
            self.assertEqual(r.code, 1, "cut at %d" % n)
            self.assertEqual(box_lines(record.last_frame()), ["-- ERROR READING .PVX FILE --", FOOTER],
                             "cut at %d" % n)
        r, record = p.run(["FULL"], keys=["30 Enter"])
        self.assertEqual(r.code, 0)

    def test_only_enter_ends_a_fatal_message(self):
        p = Player(self)
        r, record = p.run([], keys=["30 Break", "32 Space", "34 Esc", "36 a", "40 Enter"])
        self.assertEqual(r.code, 1)
        beeps = [t for t in record.tones() if t[1] == 1280]
        self.assertEqual(len(beeps), 4)
        self.assertEqual(record.exit()[0], 40)


if __name__ == "__main__":
    h.main()
