"""The player in a real terminal (tmux): function, Alt, Ctrl and cursor keys sent by tmux
reach the show as the right events, and the demo show plays from end to end."""

import os
import shutil
import tempfile
import unittest

import showrun as s
from showrun import slide

h = s.h
DEMO = s.PROGRAMS_EXTRA["demo"]

# (tmux key, trigger that must claim it, what the slide says)
KEYS = [
    ("F5", "function:F5", "F5"),
    ("S-F3", "function:Shift-F3", "Shift-F3"),
    ("C-F3", "function:Shift-F3", "Ctrl-F3, which arrives as Shift-F3"),
    ("M-F10", "function:Shift-F10", "Alt-F10, which arrives as Shift-F10"),
    ("Up", "cursor:Up", "Up"),
    ("NPage", "cursor:PgDn", "PgDn"),
    ("Home", "cursor:Home", "Home"),
    ("C-Left", "cursor:Ctrl-Left", "Ctrl-Left"),
    ("BTab", "cursor:Shift-Tab", "Shift-Tab"),
    ("DC", "edit:Del", "Del"),
    ("Escape", "edit:Esc", "Esc"),
    ("M-1", "letter:'a'", "Alt-1, whose macro types a"),
    ("M-q", "letter:'q'", "Alt-Q, whose macro types q"),
    ("M-z", "letter:'z'", "Alt-Z, whose macro types z"),
]


def key_show():
    text = ""
    for _, trigger, name in KEYS:
        text += slide("Waiting for " + name, "action on=%s do=goto to=next" % trigger)
    text += slide("Every key arrived", "own-actions yes")
    # A key that arrives as something else ends the show on the slide that waited for it.
    text += "global\naction on=class:not-timer do=end\n"
    text += "macro 1\nsteps 'a'\n"
    return text


class Keys(unittest.TestCase):
    def test_keys_reach_the_show_as_their_events(self):
        stage = s.Stage(self)
        stage.show("KEYS.PVX", key_show())
        stage.macros("macro Q\nsteps 'q'\nmacro Z\nsteps 'z'\n")
        env = h.clean_environment()
        with h.Tmux([s.MORVIX, "KEYS", "-macros"], env=env, cwd=stage.dir) as t:
            for key, _, name in KEYS:
                t.wait_for("Waiting for " + name)
                t.send(key)
            t.wait_for("Every key arrived")
            t.send("C-c")
            t.wait_for("[exit 0]")


class Paste(unittest.TestCase):
    def test_a_paste_reaches_the_type_in_line_whole(self):
        # The line holds 80 characters; a paste of 85 keys arrives at once, and every
        # key is kept until the show takes it.
        stage = s.Stage(self)
        stage.show("PASTE.PVX", "draw-items 1\ntypein-length 0\n"
                   + slide("Paste here", "item typein 2 0", "action on=class:char do=typein",
                           "action on=edit:Esc do=end"))
        pasted = "".join(chr(ord("A") + i % 26) for i in range(85))
        with h.Tmux([s.MORVIX, "PASTE"], env=h.clean_environment(), cwd=stage.dir) as t:
            t.wait_for("Paste here")
            t.type(pasted)
            pane = t.wait_for(pasted[:80])
            self.assertEqual(pane.split("\n")[2], pasted[:80])
            t.send("Escape")
            t.wait_for("[exit 0]")


class Demo(unittest.TestCase):
    TITLES = ["Welcome", "MORVIX, the presentation player", "NQ, file comments",
              "RX, erased-file recovery", "SX, the file wiper", "KZ, the disk wiper",
              "Drives (a timed slide)", "Overlays", "The type-in line", "The end"]

    def test_the_demo_from_end_to_end(self):
        work = tempfile.mkdtemp(prefix="morvix-demo-")
        self.addCleanup(shutil.rmtree, work)
        shutil.copy(DEMO, os.path.join(work, "DEMO.PVX"))
        with h.Tmux([s.MORVIX, "DEMO"], env=h.clean_environment(), cwd=work) as t:
            pane = t.wait_for("1 of 10")
            self.assertIn("T H E   Q U E N N E T   S U I T E", pane)
            # Forward through every slide; the timed one moves on by itself.
            for number, title in enumerate(self.TITLES[1:9], start=2):
                if number != 8:
                    t.send("NPage")
                t.wait_for(title)
                t.wait_for("%d of 10" % number)
            pane = t.capture()
            self.assertIn("Enter goes on to the last slide", pane)
            t.type("Typed in tmux")
            t.wait_for("Typed in tmux")
            # Back from the last slide, then the keys list and back again.
            t.send("Enter")
            t.wait_for("That was the Quennet suite")
            t.send("PPage")
            t.wait_for("9 of 10")
            t.send("F1")
            t.wait_for("Keys of this show")
            t.send("x")
            t.wait_for("9 of 10")
            # The overlay: another slide's box over slide 8.
            t.send("PPage")
            pane = t.wait_for("8 of 10")
            self.assertIn("I am slide 12 of this show,", pane)
            # The macro goes to the type-in slide and types its line.
            t.send("M-1")
            t.wait_for("Hello, this line was typed by a macro.")
            t.send("Home")
            t.wait_for("1 of 10")
            t.send("Escape")
            t.wait_for("[exit 0]")


if __name__ == "__main__":
    s.main()
