"""The demo show on the headless machine: every slide in order, its chime, the timed
slide, the overlay, the type-in slide with its macro, the keys list and the way out."""

import os
import re
import shutil
import unittest

import showrun as s

DEMO = s.PROGRAMS_EXTRA["demo"]
TITLES = ["Welcome", "MORVIX, the presentation player", "NQ, file comments",
          "RX, erased-file recovery", "SX, the file wiper", "KZ, the disk wiper",
          "Drives (a timed slide)", "Overlays", "The type-in line", "The end"]


def title(frame):
    return frame.rows[0][21:].split("  ")[0]


class Demo(unittest.TestCase):
    def setUp(self):
        self.stage = s.Stage(self)
        shutil.copy(DEMO, os.path.join(self.stage.dir, "DEMO.PVX"))

    def play(self, keys, **kw):
        return self.stage.play(["DEMO"], keys=keys, **kw)

    def test_forward_through_every_slide(self):
        # PgDn every 10 ticks; slide 7 moves on after its 91 ticks by itself, and the
        # PgDn typed meanwhile waits for slide 8, which passes it on at once.
        keys = ["%d PgDn" % t for t in (40, 50, 60, 70, 80, 90, 100, 200, 210)]
        run = self.play(keys)
        shown = []
        for f in run.record.frames:
            if not shown or shown[-1][1] != title(f):
                shown.append((f.tick, title(f)))
        self.assertEqual([t for _, t in shown], TITLES)
        ticks = dict((t, tick) for tick, t in shown)
        self.assertEqual(ticks["Overlays"] - ticks["Drives (a timed slide)"], 91)
        # Any key on the last slide leaves, with a note.
        self.assertEqual(run.record.tones()[-1], (211, 65023 >> 5, 4))
        self.assertEqual(run.exit(), (215, "0"))

    def test_the_text_holds_for_an_install_and_the_page(self):
        # The command lines it shows are those of an installed suite (the programs on the
        # PATH), the build tree named once as where they are otherwise; it promises no
        # script of the source tree and no file system it names alone.
        keys = ["%d PgDn" % t for t in (40, 50, 60, 70, 80, 90, 100, 200, 210)]
        rows = set(row for f in self.play(keys).record.frames for row in f.rows)
        text = "\n".join(sorted(rows))
        commands = [r for r in rows if re.match(r"^ {5}(DOSDRIVE_\w+=\S+ )*\S*/bin/", r)]
        self.assertEqual(commands, [])
        self.assertEqual(len(re.findall("build/bin/", text)), 2, text)
        self.assertNotIn("scripts/", text)
        self.assertNotIn("FAT12 or FAT16", text)
        self.assertIn("In the", text)
        self.assertIn("browser the page's buttons and drops open shows instead.", text)

    def test_the_chime_of_the_first_slide(self):
        run = self.play(["60 Esc"])
        # Notes 48, 52 and 55 from action timers 1 and 2, one after the other.
        self.assertEqual(run.tones(), [(65023 >> 4, 3), (51608 >> 4, 3), (43388 >> 4, 6)])
        self.assertEqual(run.exit(), (60, "0"))

    def test_the_overlay(self):
        run = self.play(["40 End", "50 PgUp", "60 PgUp"], idle_limit=5)
        frame = run.record.last_frame()
        self.assertEqual(title(frame), "Overlays")
        self.assertEqual(frame.rows[10][24:60], "\u2551   I am slide 12 of this show,    \u2551")
        self.assertEqual(frame.attribute(10, 24), 0x4F)

    def test_typing_the_macro_and_the_keys_list(self):
        run = self.play(["40 F2", "50 O", "51 K", "52 Backspace", "53 Ins", "60 F1", "70 x",
                         "80 Alt-1", "90 Enter", "100 Enter"])
        frames = run.record.frames
        typed = [f for f in frames if f.tick == 53][-1]
        self.assertEqual(typed.rows[12].rstrip(), "O")
        self.assertIn((54, s.ERROR, 1), run.record.tones())  # Ins is no character
        self.assertEqual(title([f for f in frames if f.tick == 60][-1]), "Keys of this show")
        self.assertEqual(title([f for f in frames if f.tick == 70][-1]), "The type-in line")
        macro = [f for f in frames if f.tick == 80][-1]
        self.assertEqual(macro.rows[12].rstrip(), "Hello, this line was typed by a macro.")
        self.assertEqual(title([f for f in frames if f.tick == 90][-1]), "The end")
        self.assertEqual(run.exit()[1], "0")

    def test_ctrl_break_leaves(self):
        run = self.play(["40 PgDn", "50 Break"])
        self.assertEqual(run.exit(), (52, "0"))
        self.assertEqual(run.record.tones()[-1], (51, s.ERROR, 1))


if __name__ == "__main__":
    s.main()
