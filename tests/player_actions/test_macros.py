"""Keyboard macros: Alt-0 ... Alt-9 from the show, Alt-A ... Alt-Z from _ALT_A_Z.QM1 with
-macros; nesting, "Macro in use!" with its '!' wait, Ctrl-Break, and the macro file's
errors."""

import unittest

import showrun as s
from showrun import slide, stop

# Slides that take the keys x, z, y in that order; any other key ends the show.
IN_ORDER = (slide("Start", "action on=letter:'x' do=goto to=next")
            + slide("After x", "action on=letter:'z' do=goto to=next")
            + slide("After z", "action on=letter:'y' do=goto to=next")
            + stop("After y")
            + "global\naction on=class:key do=end\n")

IN_USE = "Macro in use!"


def box_text(frame):
    return [row for row in frame.rows if IN_USE in row]


class ShowMacros(unittest.TestCase):
    def test_a_step_is_delivered_as_if_typed(self):
        stage = s.Stage(self)
        stage.show("SHOW.PVX", IN_ORDER + "macro 1\nsteps 'x' 'z'\nmacro 0\nsteps 'y'\n")
        run = stage.play(keys=["20 Alt-1", "30 Alt-0"])
        self.assertEqual(run.summary(), [("F", 18, "Start"), ("F", 20, "After x"), ("F", 20, "After z"),
                                         ("F", 20, "After z"), ("F", 30, "After y"), ("X", 30, "0")])

    def test_nested_macros_return_to_their_caller(self):
        stage = s.Stage(self)
        stage.show("SHOW.PVX", IN_ORDER + "macro 1\nsteps 'x' Alt-2 'y'\nmacro 2\nsteps 'z'\n")
        run = stage.play(keys=["20 Alt-1"])
        self.assertEqual(run.slides(), ["Start", "After x", "After z", "After y"])
        self.assertEqual(run.exit(), (20, "0"))

    def test_steps_beyond_the_recorded_chain_are_type_0_value_0(self):
        stage = s.Stage(self)
        # One cell holds 'x'; the length says 3: two (0, 0) steps follow.
        stage.show("SHOW.PVX", slide("Start", "action on=letter:'x' do=goto to=next")
                   + slide("One", "action on=class:char do=goto to=next")
                   + slide("Two", "action on=class:char do=goto to=next")
                   + stop("Three") + "macro 4\nlength 3\nstep-cells 0078\n")
        run = stage.play(keys=["20 Alt-4"])
        self.assertEqual(run.slides(), ["Start", "One", "Two", "Three"])

    def test_an_empty_slot_delivers_nothing_and_redraws(self):
        stage = s.Stage(self)
        stage.show("SHOW.PVX", IN_ORDER + "macro 5\nsteps\n")
        run = stage.play(keys=["20 Alt-5", "30 Alt-6", "40 x"])
        self.assertEqual(run.summary(), [("F", 18, "Start"), ("F", 20, "Start"), ("F", 30, "Start"),
                                         ("F", 40, "After x"), ("X", 140, "idle")])

    def test_a_macro_that_calls_itself(self):
        stage = s.Stage(self)
        stage.show("SHOW.PVX", IN_ORDER + "macro 1\nsteps 'x' Alt-1 'z'\n")
        run = stage.play(keys=["20 Alt-1", "30 a", "40 !", "50 z"])
        frames = run.record.frames
        self.assertEqual(run.slides()[:2], ["Start", "After x"])
        self.assertEqual(len(box_text(frames[2])), 1)
        # The error tone with each key until '!'; the z of the macro is never played.
        self.assertEqual(run.tones(), [(s.ERROR, 1), (s.ERROR, 1)])
        self.assertEqual([t for t, _, _ in run.record.tones()], [21, 31])
        self.assertEqual(box_text(frames[-2]), [])
        self.assertEqual(run.slides()[-2:], ["After x", "After z"])
        self.assertEqual(frames[-1].tick, 50)

    def test_a_busy_slot_is_in_use(self):
        stage = s.Stage(self)
        stage.show("SHOW.PVX", IN_ORDER + "macro 3\nstate 0\nsteps 'x'\n")
        run = stage.play(keys=["20 Alt-3", "30 !", "40 x"])
        self.assertEqual(len(box_text(run.record.frames[1])), 1)
        self.assertEqual(run.slides()[-1], "After x")

    def test_break_while_the_box_waits(self):
        stage = s.Stage(self)
        stage.show("SHOW.PVX", IN_ORDER + "macro 3\nstate 0\n")
        run = stage.play(keys=["20 Alt-3", "30 Break", "40 x"])
        self.assertEqual([t for t, _, _ in run.record.tones()], [21, 31])
        self.assertEqual(box_text(run.record.frames[-2]), [])
        self.assertEqual(run.slides()[-1], "After x")

    def test_break_during_a_macro_stops_it(self):
        stage = s.Stage(self)
        stage.show("SHOW.PVX", slide("Start", "action on=letter:'x' do=goto to=next")
                   + slide("Waiting", "timer 50", "action on=letter:'y' do=goto to=next")
                   + stop("After y") + "macro 1\nsteps 'x' 'y'\n")
        run = stage.play(keys=["20 Alt-1", "30 Break"])
        self.assertNotIn("After y", run.slides())
        self.assertEqual(run.record.tones(), [(31, s.ERROR, 1)])
        self.assertEqual(run.exit(), (32, "0"))


class MacroFile(unittest.TestCase):
    def test_alt_letters_from_the_macro_file(self):
        stage = s.Stage(self)
        stage.show("SHOW.PVX", IN_ORDER)
        stage.macros("macro A\nsteps 'x' Alt-B 'y'\nmacro B\ndescription %s\nsteps 'z'\n" % ("00" * 16))
        run = stage.play(["SHOW", "-macros"], keys=["20 Alt-A"])
        self.assertEqual(run.slides(), ["Start", "After x", "After z", "After y"])
        # Without -macros the file is not read: Alt-A plays an empty slot.
        run = stage.play(["SHOW"], keys=["20 Alt-A", "30 x"])
        self.assertEqual(run.slides(), ["Start", "Start", "After x"])

    def test_show_and_file_macros_call_each_other(self):
        stage = s.Stage(self)
        stage.show("SHOW.PVX", IN_ORDER + "macro 9\nsteps 'x' Alt-Q\n")
        stage.macros("macro Q\nsteps 'z' 'y'\n")
        run = stage.play(["SHOW", "-macros"], keys=["20 Alt-9"])
        self.assertEqual(run.slides(), ["Start", "After x", "After z", "After y"])

    def test_no_macro_file_is_no_error(self):
        stage = s.Stage(self)
        stage.show("SHOW.PVX", IN_ORDER)
        run = stage.play(["SHOW", "-macros"], keys=["20 x"], idle_limit=5)
        self.assertEqual(run.summary(), [("F", 18, "Start"), ("F", 20, "After x"), ("X", 25, "idle")])

    def test_another_signature_is_a_notice(self):
        stage = s.Stage(self)
        stage.show("SHOW.PVX", IN_ORDER)
        good = stage.macros("macro A\nsteps 'x'\n")
        stage.file("_ALT_A_Z.QM1", b"type M" + good[6:])
        run = stage.play(["SHOW", "-macros"], keys=["20 Space", "30 Alt-A", "40 x"])
        first = run.record.frames[0]
        self.assertTrue(any("Error loading macros file" in row for row in first.rows))
        self.assertEqual(run.record.tones()[0], (19, s.ERROR, 1))
        # Space takes the notice away; slot A stayed empty.
        self.assertEqual(run.slides()[1:], ["Start", "Start", "After x"])

    def test_a_file_cut_short_is_fatal(self):
        stage = s.Stage(self)
        stage.show("SHOW.PVX", IN_ORDER)
        good = stage.macros("macro A\nsteps 'x'\n")
        for cut in (3, 6, 100, len(good) - 1):
            with self.subTest(cut=cut):
                stage.file("_ALT_A_Z.QM1", good[:cut])
                run = stage.play(["SHOW", "-macros"], keys=["30 Enter"])
                rows = run.record.frames[0].rows
                self.assertTrue(any("Error loading macros file" in row for row in rows))
                self.assertTrue(any("Fatal Error" in row for row in rows))
                self.assertEqual(run.exit(), (30, "1"))


if __name__ == "__main__":
    s.main()
