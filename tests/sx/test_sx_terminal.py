"""SX in a real terminal: the answered question is blanked out of the file's line, the
repetition counter grows in place, and Ctrl-C typed at a question ends the run at once
with the exit code as it was, leaving the file untouched."""

import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "harness"))
import dosharness as h  # noqa: E402

PROGRAMS = h.program_arguments(["sx"])


class TerminalTest(unittest.TestCase):
    def test_questions_on_the_screen(self):
        with h.temp_drive({"A.TXT": b"a", "B.TXT": b"b"}) as root:
            env = h.clean_environment({"C": root})
            with h.Tmux([PROGRAMS["sx"], "C:\\*.TXT", "/P", "/R2"], env=env) as term:
                term.wait_for("a.txt        - Do you wish to Wipe this file (Y/N) ?")
                term.type("y")
                pane = term.wait_for("b.txt        - Do you wish to Wipe this file (Y/N) ?")
                self.assertIn("\n    a.txt        Wiped clear 2 times. Deleted.\n", pane)
                term.send("C-c")
                pane = term.wait_for("[exit 0]")
                self.assertIn("    b.txt        - Do you wish to Wipe this file (Y/N) ? [exit 0]", pane)
            self.assertEqual(os.listdir(root), ["B.TXT"])


if __name__ == "__main__":
    h.main()
