"""The full-screen editor in a real terminal (tmux): the panel drawn through the BIOS
video services and, with /N, through ANSI sequences; keys typed as a user types them;
the comments stored afterwards."""

import os
import unittest

import nqfile
from nqrun import NQ, h

FILES = {"A.TXT": b"a", "B.TXT": b"bb"}


class TerminalEditorTest(unittest.TestCase):
    def run_editor(self, root, switches, frame):
        env = h.clean_environment({"C": root})
        with h.Tmux([NQ, "*.TXT", "/E"] + switches, env=env) as t:
            # The entry's name is the last piece drawn before the field: the panel is
            # all there once it shows.
            pane = t.wait_for(frame["left"] + " File name: a.txt")
            self.assertIn("Press Esc to quit", pane)
            self.assertIn(frame["left"] + " Directory: C:\\", pane)
            self.assertIn(frame["top"], pane)
            t.type("alpha, beta")
            t.wait_for("Comment: alpha, beta")
            t.send("C-w")
            t.type("gamma")
            t.wait_for("Comment: alpha, gamma")
            t.send("Home")
            t.send("C-Right")
            t.type("X")
            t.send("End")
            t.send("BSpace")
            t.wait_for("Comment: alphaX, gamm ")
            t.send("Enter")
            t.wait_for(" File name: b.txt")
            t.type("not kept")
            t.wait_for("Comment: not kept")
            t.send("Escape")
            pane = t.wait_for("[exit 0]")
        lines = pane.split("\n")
        bottom = max(i for i, line in enumerate(lines) if line.startswith(frame["bottom_left"]))
        self.assertEqual(lines[bottom + 1], "  1 comment added")
        return nqfile.read(os.path.join(root, "NOTELO.NQ")).live()

    def test_bios_screen(self):
        with h.temp_drive(FILES) as root:
            frame = {"left": "\u2551", "top": "\u2554" + "\u2550" * 78 + "\u2557", "bottom_left": "\u255a"}
            self.assertEqual(self.run_editor(root, [], frame), {"A.TXT": "alphaX, gamm"})

    def test_ascii_screen(self):
        with h.temp_drive(FILES) as root:
            frame = {"left": "|", "top": "+" + "-" * 78 + "+", "bottom_left": "+"}
            self.assertEqual(self.run_editor(root, ["/N"], frame), {"A.TXT": "alphaX, gamm"})


class SmallTerminalTest(unittest.TestCase):
    def test_a_terminal_smaller_than_80_by_25_is_refused_for_the_editor(self):
        for width, height in ((60, 20), (79, 30), (100, 24)):
            for switches in ([], ["/N"]):
                with self.subTest(size=(width, height), switches=switches), h.temp_drive(FILES) as root:
                    env = h.clean_environment({"C": root})
                    with h.Tmux([NQ, "*.TXT", "/E"] + switches, env=env, width=width, height=height) as t:
                        pane = t.wait_for("[exit ")
                    self.assertIn("The editor needs a screen of at least 80 columns and 25 rows", pane)
                    self.assertIn("[exit 1]", pane)
                    self.assertNotIn("Press Esc", pane)
                    self.assertFalse(os.path.exists(os.path.join(root, "NOTELO.NQ")))
        # A listing needs no screen of that size.
        with h.temp_drive(FILES) as root:
            with h.Tmux([NQ, "*.TXT"], env=h.clean_environment({"C": root}), width=60, height=20) as t:
                pane = t.wait_for("[exit ")
            self.assertIn("[exit 0]", pane)


if __name__ == "__main__":
    h.main()
