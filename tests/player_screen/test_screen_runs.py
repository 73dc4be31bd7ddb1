"""The player's frames on the headless machine, cell by cell: slides with their items
(other slides moved and clipped, the type-in text and placeholders, the slide's own
screen), transparency, the fill, -xlate, the cursor records, and the message box's
place, frame and attributes."""

import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(__file__)
sys.path.insert(0, os.path.join(HERE, "..", "harness"))
sys.path.insert(0, os.path.join(HERE, "..", "player"))
import dosharness as h  # noqa: E402
import pclog  # noqa: E402

PROGRAMS = h.program_arguments(["morvix", "showc"])
MORVIX = PROGRAMS["morvix"]
SHOWC = PROGRAMS["showc"]

FOOTER = "Fatal Error: Press \u25c4\u2518 to Exit"
PLACEHOLDER = "TYPE-IN BUFFER/"


def pattern(r, c):
    """A different printable character for every cell of a screen (none is 00h)."""
    return chr(0x21 + (r * 80 + c) % 94)


def pattern_rows():
    rows = []
    for r in range(25):
        text = "".join(pattern(r, c) for c in range(80))
        rows.append("|" + text.replace("{", "{7B}"))
    return "\n".join(rows)


# Slide 1 waits for a key (it has an action list of its own) and draws its
# items; slide 2 is the full screen of `pattern` in attribute 1Eh.
def overlay_show(items, extra=""):
    return ("draw-items 1\n" + extra + "slide\nown-actions yes\n" + "".join(i + "\n" for i in items)
            + "slide\nchars\n" + pattern_rows() + "\nattrs 0x1E\n")


class Player:
    def __init__(self, test):
        self.dir = tempfile.mkdtemp(prefix="morvix-screen-")
        test.addCleanup(lambda: subprocess.run(["rm", "-rf", self.dir]))

    def show(self, name, text):
        source = os.path.join(self.dir, "show.txt")
        with open(source, "w", encoding="utf-8") as f:
            f.write(text)
        subprocess.run([SHOWC, "compile", source, os.path.join(self.dir, name)], check=True)

    def run(self, args=("SHOW",), keys=("40 Esc",), env=None):
        result, log = h.run_virtual(MORVIX, list(args), key_lines=list(keys), cwd=self.dir, env=env,
                                    idle_limit=200)
        return result, pclog.Record(log)

    def first_frame(self, test, text, args=("SHOW",), env=None):
        self.show("SHOW.PVX", text)
        r, record = self.run(args, env=env)
        test.assertEqual(r.code, 0, r)
        test.assertTrue(record.frames, "no frame recorded")
        return record.frames[0], record


def expected_overlay(moves):
    """The screen that slide 2 moved by each (dr, dc) in turn gives over a blank fill."""
    chars = [[" "] * 80 for _ in range(25)]
    attrs = [[0x07] * 80 for _ in range(25)]
    for dr, dc in moves:
        for r in range(25):
            for c in range(80):
                sr, sc = r - dr, c - dc
                if 0 <= sr < 25 and 0 <= sc < 80:
                    chars[r][c] = pattern(sr, sc)
                    attrs[r][c] = 0x1E
    return ["".join(row) for row in chars], attrs


class Overlays(unittest.TestCase):
    def test_moved_and_clipped(self):
        p = Player(self)
        cases = [
            [(-3, 10)],            # source rows 3-24, columns 0-69 at rows 0-21, columns 10-79
            [(2, -5)],             # source rows 0-22, columns 5-79 at rows 2-24, columns 0-74
            [(0, 0)],
            [(24, 79)],            # one cell left: source (0, 0) at (24, 79)
            [(-24, -79)],          # source (24, 79) at (0, 0)
            [(25, 0)], [(-25, 0)], [(0, 80)], [(0, -80)], [(127, -128)],  # entirely off: nothing
            [(0, 40), (12, -20)],  # a later overlay lies over an earlier one
        ]
        for moves in cases:
            with self.subTest(moves=moves):
                items = ["item slide 2 %d %d" % m for m in moves]
                frame, _ = p.first_frame(self, overlay_show(items))
                rows, attrs = expected_overlay(moves)
                self.assertEqual(frame.rows, rows)
                self.assertEqual(frame.attributes, attrs)

    def test_references_to_no_slide_draw_nothing(self):
        p = Player(self)
        for kind in (5, 8, 300):
            with self.subTest(kind=kind):
                frame, _ = p.first_frame(self, overlay_show(["item kind %d 0 0" % kind]))
                self.assertEqual(frame.rows, [" " * 80] * 25)

    def test_items_are_drawn_only_when_the_show_asks(self):
        p = Player(self)
        text = overlay_show(["item slide 2 0 0"]).replace("draw-items 1\n", "draw-items 0\n")
        frame, _ = p.first_frame(self, text)
        self.assertEqual(frame.rows, [" " * 80] * 25)


class Transparency(unittest.TestCase):
    # Slide 2 (moved by 0, 0) under slide 1's own screen, whose zero bytes let it through:
    # a 00h character keeps the one below and may still change its colour.
    OWN = ("chars\n|{00}{00}AB{00}\nattrs\nlegend r=4F i=70\n|r ir\n")

    def test_zero_bytes_let_the_screen_below_through(self):
        p = Player(self)
        text = overlay_show(["item slide 2 0 0"]).replace("own-actions yes\n", "own-actions yes\n" + self.OWN)
        frame, _ = p.first_frame(self, text)
        self.assertEqual(frame.rows[0][:5], pattern(0, 0) + pattern(0, 1) + "AB" + pattern(0, 4))
        self.assertEqual(frame.attributes[0][:5], [0x4F, 0x1E, 0x70, 0x4F, 0x1E])
        self.assertEqual(frame.rows[1], "".join(pattern(1, c) for c in range(80)))

    def test_fill_under_a_transparent_slide(self):
        p = Player(self)
        text = "fill-char 0xB0\nfill-attribute 0x17\nslide\nown-actions yes\nchars\n|{00}x\n"
        frame, _ = p.first_frame(self, text)
        self.assertEqual(frame.rows[0][:3], "\u2591x\u2591")
        self.assertEqual(frame.rows[24], "\u2591" * 80)
        self.assertEqual(frame.attributes[10], [0x17] * 80)


class TypeIn(unittest.TestCase):
    SETTINGS = 'typein "HELLO, WORLD"\ntypein-length 5\ndraw-items 1\n'

    def test_typein_text_and_placeholders(self):
        p = Player(self)
        text = (self.SETTINGS + "slide\nown-actions yes\nattrs 0x1E\nlegend g=2F\n|\n|\n|\n|          ggg\n"
                "item typein 3 10\nitem typein 4 78\nitem typein 6 -2\nitem typein 30 0\nitem typein -1 0\n"
                "item placeholder 5 70\nitem placeholder 7 -3\nitem placeholder 25 0\n")
        frame, _ = p.first_frame(self, text)
        # Characters only: the attributes below stay.
        self.assertEqual(frame.rows[3][8:17], "  HELLO  ")
        self.assertEqual(frame.attributes[3][9:15], [0x1E, 0x2F, 0x2F, 0x2F, 0x1E, 0x1E])
        self.assertEqual(frame.rows[4][76:], "  HE")          # cut at the screen's edge
        self.assertEqual(frame.rows[6][:5], "LLO  ")           # columns below 0 not written
        self.assertEqual(frame.rows[5], " " * 70 + "TYPE-IN BU")
        self.assertEqual(frame.rows[7], ((PLACEHOLDER * 6)[3:83]))
        for row in (0, 1, 2, 24):
            self.assertEqual(frame.rows[row], " " * 80)

    def test_own_screen_after_the_typein_hides_it(self):
        p = Player(self)
        text = (self.SETTINGS + "slide\nown-actions yes\nchars\n|{00}Z{00}{00}Q\nitem typein 0 0\nitem own\n"
                "item placeholder 1 0\n")
        frame, _ = p.first_frame(self, text)
        self.assertEqual(frame.rows[0][:6], "HZLLQ ")
        # Items after the own screen lie over it.
        self.assertEqual(frame.rows[1], (PLACEHOLDER * 6)[:80])

    def test_cursor_follows_the_typein_text(self):
        p = Player(self)
        text = (self.SETTINGS + "slide\nown-actions yes\ncursor 1 2\nitem typein 3 10\nitem typein 4 78\n")
        _, record = p.first_frame(self, text)
        first = record.frames[0].tick
        cursor = [(t, f) for t, f in record.of("C") if t == first]
        # Shown (the shape is set), placed by the slide, then after each type-in text,
        # but never beyond column 79.
        self.assertEqual([f for _, f in cursor], [["0", "0", "1"], ["1", "2", "1"], ["3", "15", "1"],
                                                  ["4", "79", "1"]])


class Cursor(unittest.TestCase):
    def test_slides_show_hide_and_keep_the_cursor(self):
        p = Player(self)
        # Slide 1 shows it at (5, 6); slide 2 has no item list and leaves it; slide 3
        # hides it.
        text = ("slide\nown-actions yes\ncursor 5 6\nchars\n|one\nslide\nown-actions yes\nchars\n|two\n"
                "slide\nown-actions yes\nno-cursor\nchars\n|three\n")
        p.show("SHOW.PVX", text)
        r, record = p.run(keys=("40 Esc", "50 Esc", "60 Esc"))
        self.assertEqual(r.code, 0)
        seen = [(f[0], f[1], f[2]) for _, f in record.of("C")]
        self.assertEqual(seen, [("0", "0", "0"), ("0", "0", "1"), ("5", "6", "1"), ("5", "6", "0"),
                                ("0", "0", "1")])  # the last: the mode reset at the end
        texts = [f.rows[0].split()[0] for f in record.frames]
        self.assertEqual(texts[:3], ["one", "two", "three"])
        # The cursor was hidden when "three" was drawn, and not before.
        hide_tick = [t for t, f in record.of("C") if f == ["5", "6", "0"]][0]
        self.assertEqual(hide_tick, record.frames[2].tick)


class Translation(unittest.TestCase):
    SHOW = ("slide\nown-actions yes\nchars\n|abcd\nattrs 0x1E\nlegend a=70 b=4F c=07 d=F0\n|abcd\n")

    def test_xlate_tables(self):
        p = Player(self)
        cases = [
            ([], [0x70, 0x4F, 0x07, 0xF0, 0x1E]),
            (["-xlate"], [0x70, 0x07, 0x07, 0x07, 0x07]),        # all white on black but 70h
            (["-xlate", "1E4f7007"], [0x07, 0x07, 0x07, 0x07, 0x4F]),
            (["-xlate", "4F1e4F2a"], [0x70, 0x2A, 0x07, 0x07, 0x07]),  # a later pair wins
        ]
        for args, attrs in cases:
            with self.subTest(args=args):
                frame, _ = p.first_frame(self, self.SHOW, args=["SHOW"] + args)
                self.assertEqual(frame.attributes[0][:5], attrs)
                self.assertEqual(frame.rows[0][:4], "abcd")


class OutputMethods(unittest.TestCase):
    def test_every_method_shows_the_same_frame(self):
        p = Player(self)
        p.show("SHOW.PVX", overlay_show(["item slide 2 1 1"]))
        frames = {}
        for mode in ("3", "7"):
            for option in ([], ["-slow"], ["-snow"], ["-ega"], ["-compaq"]):
                r, record = p.run(["SHOW"] + option, env={"PC_MODE": mode})
                self.assertEqual(r.code, 0)
                frames[(mode, tuple(option))] = (record.frames[0].rows, record.frames[0].attributes)
        expected = expected_overlay([(1, 1)])
        for key, frame in frames.items():
            self.assertEqual(frame, (expected[0], expected[1]), key)


class Tones(unittest.TestCase):
    SHOW = ("slide\nown-actions yes\naction on=letter do=goto to=next tone=2:9\n"
            "action on=digit do=goto to=next tone=200:12\naction on=cursor do=goto to=next tone=low\n"
            "chars\n|one\nslide\nown-actions yes\naction on=letter do=end tone=error\nchars\n|two\n")

    def test_a_tone_sounds_from_the_tick_after_its_frame(self):
        p = Player(self)
        p.show("SHOW.PVX", self.SHOW)
        cases = [
            ("a", (31, 38652, 2)),     # note 9 of the lowest octave, two ticks
            ("5", (31, 32511, 200)),   # a duration of 128 ticks or more: unsigned
            ("Up", (31, 12288, 1)),    # the low tone
        ]
        for key, tone in cases:
            with self.subTest(key=key):
                r, record = p.run(keys=("30 " + key, "300 q"))
                self.assertEqual(r.code, 0)
                second = [f for f in record.frames if f.rows[0].startswith("two")][0]
                self.assertEqual(second.tick, 30)  # drawn first, then sounded
                self.assertEqual(record.tones(), [tone, (301, 1280, 1)])
                self.assertEqual(record.exit(), (302, "0"))


class Boxes(unittest.TestCase):
    def test_fatal_box_centred_and_framed(self):
        p = Player(self)
        r, record = p.run(["NOSUCH"], keys=("40 Enter",))
        self.assertEqual(r.code, 1)
        frame = record.frames[0]
        # "-- FILE NOT FOUND --" and the footer: 29 x 2 inside, 31 x 4 outside, at row
        # (25 - 4) / 2 = 10 and column (80 - 31) / 2 = 24.
        self.assertEqual(frame.rows[10], " " * 24 + "\u250c" + "\u2500" * 29 + "\u2510" + " " * 25)
        self.assertEqual(frame.rows[11], " " * 24 + "\u2502-- FILE NOT FOUND --         \u2502" + " " * 25)
        self.assertEqual(frame.rows[12], " " * 24 + "\u2502" + FOOTER + "\u2502" + " " * 25)
        self.assertEqual(frame.rows[13], " " * 24 + "\u2514" + "\u2500" * 29 + "\u2518" + " " * 25)
        for row in list(range(10)) + list(range(14, 25)):
            self.assertEqual(frame.rows[row], " " * 80)
        # The frame and the text in the box attribute, the footer in the footer attribute.
        self.assertEqual(frame.attributes[11][24:55], [0x07] * 31)
        self.assertEqual(frame.attributes[12][24:55], [0x07] + [0x70] * 29 + [0x07])
        self.assertEqual(record.tones(), [(19, 4096, 2)])
        self.assertEqual(record.exit(), (40, "1"))

    def test_notice_takes_every_event_until_space(self):
        p = Player(self)
        p.show("SHOW.PVX", "slide\nown-actions yes\nchars\n|Under the box\n")
        with open(os.path.join(p.dir, "_ALT_A_Z.QM1"), "wb") as f:
            f.write(b"not a macro file at all, whatever its length")
        r, record = p.run(["SHOW", "-macros"], keys=("30 x", "32 Up", "34 Space", "40 Esc"))
        self.assertEqual(r.code, 0)
        boxed, after = record.frames[0], record.frames[1]
        # "Error loading macros file": 25 x 1 inside, 27 x 3 outside at row 11, column 26,
        # over the slide.
        self.assertEqual(boxed.rows[0], "Under the box".ljust(80))
        self.assertEqual(boxed.rows[12], " " * 26 + "\u2502Error loading macros file\u2502" + " " * 27)
        self.assertEqual(boxed.rows[11][25:54], " \u250c" + "\u2500" * 25 + "\u2510 ")
        self.assertEqual(boxed.rows[13][25:54], " \u2514" + "\u2500" * 25 + "\u2518 ")
        # The notice's own tone, then a beep for the slide's entry timer, for x and for Up;
        # Space takes the box away and the slide shows again.
        self.assertEqual(record.tones(), [(19, 1280, 1), (21, 1280, 1), (31, 1280, 1), (33, 1280, 1)])
        self.assertEqual(after.tick, 34)
        self.assertEqual(after.rows[12], " " * 80)
        self.assertEqual(after.rows[0], "Under the box".ljust(80))
        self.assertEqual(record.exit(), (40, "0"))


if __name__ == "__main__":
    h.main()
