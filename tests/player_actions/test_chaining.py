"""Chaining to _FILE_?.PVX: the new show plays on, with its own settings and, with
-macros, the macro file read again; a file that cannot be opened is a notice and the
end, one that cannot be read is fatal."""

import os
import unittest

import showrun as s
from showrun import slide, stop

FOOTER = "Fatal Error: Press \u25c4\u2518 to Exit"

# Slide One chains on 'c' (to _FILE_2.PVX) and on other keys to other names.
FIRST = (slide("One", "action on=letter:'c' do=chain chain='2'",
               "action on=letter:'a' do=chain chain='a'",
               "action on=letter:'s' do=chain chain='/'",
               "action on=letter:'k' do=call to=slide:2")
         + slide("Called", "action on=letter:'c' do=chain chain='2'"))


def box_lines(frame):
    """The text rows inside the framed box of a frame."""
    lines = []
    for row in frame.rows:
        if "\u2502" in row:
            lines.append(row[row.index("\u2502") + 1:row.rindex("\u2502")].rstrip())
    return lines


class Chaining(unittest.TestCase):
    def setUp(self):
        self.stage = s.Stage(self)
        self.stage.show("SHOW.PVX", FIRST)

    def test_the_chained_show_plays_on(self):
        self.stage.show("_FILE_2.PVX", "current 2\n" + stop("Not this one") + stop("Second show"))
        run = self.stage.play(keys=["20 c"])
        self.assertEqual(run.summary(), [("F", 18, "One"), ("F", 20, "Second show"), ("X", 20, "0")])

    def test_a_lower_case_character_names_the_same_file(self):
        self.stage.show("_FILE_A.PVX", stop("Show A"))
        self.assertEqual(self.stage.play(keys=["20 a"]).slides(), ["One", "Show A"])

    def test_the_new_show_brings_its_idle_time(self):
        self.stage.show("_FILE_2.PVX", "idle 1\n" + slide("Second", "action on=idle do=goto to=next")
                        + stop("Idle"))
        run = self.stage.play(keys=["20 c"])
        self.assertEqual(run.summary(), [("F", 18, "One"), ("F", 20, "Second"), ("F", 38, "Idle"),
                                         ("X", 38, "0")])

    def test_calls_do_not_survive_a_chain(self):
        self.stage.show("_FILE_2.PVX", slide("Second", "action on=letter:'r' do=return"))
        run = self.stage.play(keys=["20 k", "25 c", "30 r"])
        self.assertEqual(run.summary(), [("F", 18, "One"), ("F", 20, "Called"), ("F", 25, "Second"),
                                         ("X", 30, "0")])

    def test_the_chained_slide_may_empty_the_type_in_line(self):
        self.stage.show("_FILE_2.PVX", "draw-items 1\ntypein \"kept text\"\ntypein-length 9\n"
                        + slide("Second", "clear-typein", "item typein 2 0", "own-actions yes"))
        run = self.stage.play(keys=["20 c"], idle_limit=5)
        self.assertEqual(run.record.last_frame().rows[2].rstrip(), "")


class ChainingFails(unittest.TestCase):
    def setUp(self):
        self.stage = s.Stage(self)
        self.stage.show("SHOW.PVX", FIRST)

    def test_a_missing_file_is_a_notice_and_the_end(self):
        for key in ("c", "s"):  # no _FILE_2.PVX; '/' can stand in no file name
            with self.subTest(key=key):
                run = self.stage.play(keys=["20 " + key])
                self.assertEqual(box_lines(run.record.last_frame()),
                                 [" -- File Not Found --", "Press Space to Continue"])
                self.assertEqual(run.record.tones(), [(21, s.ERROR, 1)])
                self.assertEqual(run.exit(), (22, "0"))
                self.assertEqual(run.result.code, 0)

    def test_a_damaged_file_is_fatal(self):
        good = self.stage.show("_FILE_2.PVX", stop("Second"))
        cases = [(b"Type X" + good[6:], "-- Unknown File Type --", "Press Space to Continue"),
                 (good[:40], "-- File Too Short Error --", " Press Space to Continue")]
        for data, first, second in cases:
            with self.subTest(first=first):
                self.stage.file("_FILE_2.PVX", data)
                run = self.stage.play(keys=["20 c", "40 Space", "50 Enter"])
                frame = run.record.frames[1]
                self.assertEqual(box_lines(frame), [first, second, FOOTER])
                self.assertEqual(run.record.tones()[0], (21, s.FATAL, 2))
                # Space does not dismiss it; Enter ends the program, with exit code 1.
                self.assertEqual(run.exit(), (50, "1"))

    def test_a_directory_by_that_name_cannot_be_opened(self):
        os.mkdir(os.path.join(self.stage.dir, "_FILE_2.PVX"))
        run = self.stage.play(keys=["20 c"])
        self.assertEqual(box_lines(run.record.last_frame())[1], "Press Space to Continue")
        self.assertEqual(run.exit()[1], "0")


class ChainingAndMacros(unittest.TestCase):
    def setUp(self):
        self.stage = s.Stage(self)
        self.stage.show("SHOW.PVX", FIRST)
        self.stage.show("_FILE_2.PVX", slide("Second", "action on=letter:'x' do=goto to=slide:3")
                        + stop("Miss") + stop("Got x"))
        self.stage.macros("macro A\nsteps 'x'\n")

    def test_the_macro_file_is_read_again_after_the_chain(self):
        # The load empties the slots of the macro file; -macros reads it again.
        run = self.stage.play(["SHOW", "-macros"], keys=["20 c", "30 Alt-A"])
        self.assertEqual(run.slides(), ["One", "Second", "Got x"])

    def test_without_macros_alt_a_plays_an_empty_slot(self):
        # Nothing reaches the show; the end of the empty macro redraws the screen.
        run = self.stage.play(["SHOW"], keys=["20 c", "30 Alt-A"], idle_limit=5)
        self.assertEqual(run.summary(), [("F", 18, "One"), ("F", 20, "Second"), ("F", 30, "Second"),
                                         ("X", 35, "idle")])

    def test_a_macro_file_gone_bad_is_a_notice_at_the_start_and_after_the_chain(self):
        self.stage.file("_ALT_A_Z.QM1", b"Type m" + bytes(312))
        run = self.stage.play(["SHOW", "-macros"], keys=["20 Space", "30 c", "40 Space", "50 x"])
        shown = [(f.tick, box_lines(f)) for f in run.record.frames]
        self.assertEqual(shown[0], (18, ["Error loading macros file"]))
        self.assertEqual(shown[1][1], [])  # Space took it away
        self.assertIn((30, ["Error loading macros file"]), shown)
        self.assertEqual(run.slides()[-1], "Got x")
        self.assertEqual(run.exit(), (50, "0"))

if __name__ == "__main__":
    s.main()
