"""The full-screen editor (/E) on the headless machine: the panel and its attributes in
the machine's frames, the cursor, the keys of the field, what is stored, and /N with its
ANSI sequences."""

import os
import unittest

import nqfile
from nqrun import NQ, START, h

FILES = {"A.TXT": b"a", "B.TXT": b"bb", "C.TXT": b"ccc", "SUB/D.TXT": b"d"}
FULL = "0123456789" * 6 + "ABCDE"  # 65 characters
TOP = 16  # the panel's top row counted from 0: the BIOS gives row 24, less 8 rows
FIELD_ROW = TOP + 3
FIELD_COL = 13


def comment_path(root, directory=""):
    return os.path.join(root, directory, "NOTELO.NQ")


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def typed(text):
    """PC_KEYS names of the characters of `text`."""
    return ["Space" if c == " " else c if 0x21 <= ord(c) <= 0x7E else "0x00%02X" % ord(c) for c in text]


def script(*groups):
    """PC_KEYS lines: one key a tick, from tick 5 on."""
    names = [name for group in groups for name in ([group] if isinstance(group, str) else group)]
    return ["%d %s" % (5 + i, name) for i, name in enumerate(names)]


class Log:
    """The record of a headless run: its frames and cursor positions."""

    def __init__(self, text):
        lines = text.split("\n")
        self.frames = []
        self.cursors = []
        i = 0
        while i < len(lines):
            line = lines[i]
            if line.startswith("F "):
                self.frames.append((lines[i + 1:i + 26], [bytes.fromhex(a) for a in lines[i + 26:i + 51]]))
                i += 51
                continue
            if line.startswith("C "):
                _, _, row, col, _ = line.split()
                self.cursors.append((int(row), int(col)))
            i += 1

    def text(self, frame, row):
        return self.frames[frame][0][row]

    def attributes(self, frame, row):
        return self.frames[frame][1][row]


class EditorTest(unittest.TestCase):
    def edit(self, root, key_lines, *args):
        result, log = h.run_virtual(NQ, list(args) or ["/E"], key_lines, drives={"C": root})
        self.assertNotEqual(result.code, 124, "the editor waited for a key that never came")
        return result, Log(log)

    def test_the_panel(self):
        with h.temp_drive(FILES) as root:
            r, log = self.edit(root, script("Esc"), "*.TXT", "/E")
            first = 0
            self.assertEqual(log.text(first, TOP), "\u2554" + "\u2550" * 78 + "\u2557")
            self.assertEqual(log.text(first, TOP + 1), "\u2551 Directory: C:\\" + " " * 63 + "\u2551")
            self.assertEqual(log.text(first, TOP + 2), "\u2551 File name: a.txt" + " " * 61 + "\u2551")
            self.assertEqual(log.text(first, TOP + 3), "\u2551   Comment:" + " " * 67 + "\u2551")
            self.assertEqual(log.text(first, TOP + 4), "\u2551" + " " * 30 + "Press Esc to quit" + " " * 31 + "\u2551")
            self.assertEqual(log.text(first, TOP + 5), "\u255a" + "\u2550" * 78 + "\u255d")
            self.assertEqual(log.attributes(first, FIELD_ROW), b"\x07" * 13 + b"\x70" * 65 + b"\x07\x07")
            self.assertEqual(log.attributes(first, TOP + 4), b"\x07" * 37 + b"\x0f" * 3 + b"\x07" * 40)
            self.assertEqual(log.cursors[-1], (FIELD_ROW, FIELD_COL))
            # Nothing was stored, so the file made for the run is gone again.
            self.assertEqual(r.code, 0)
            self.assertEqual(r.stdout, START + b"\r\n" * 8 + b"\r\n\r\n\r\n  0 comments added\r\n")
            self.assertFalse(os.path.exists(comment_path(root)))

    def test_typed_comments_are_stored_on_enter(self):
        with h.temp_drive(FILES) as root:
            r, log = self.edit(root, script(typed("first one"), "Enter", "Enter", typed("third"), "Enter"),
                               "*.TXT", "/E")
            self.assertEqual(r.code, 0)
            self.assertTrue(r.stdout.endswith(b"\r\n\r\n\r\n  2 comments added\r\n"))
            self.assertEqual(read_bytes(comment_path(root)),
                             nqfile.build([("A.TXT", "first one"), ("C.TXT", "third")]))
            shown = [log.text(f, FIELD_ROW)[FIELD_COL:FIELD_COL + 9] for f in range(len(log.frames))]
            self.assertIn("first one", shown)
            self.assertEqual(log.text(len(log.frames) - 1, TOP + 2)[13:25], "c.txt       ")

    def test_what_enter_stores(self):
        cases = [  # (what, keys for A.TXT, its comment afterwards)
            ("Enter alone writes nothing", ["Enter"], None),
            ("moving the cursor only writes nothing", ["Left", "Home", "Ctrl-Right", "End", "Enter"], None),
            ("typing back what was there writes nothing", ["Backspace", "d", "Enter"], None),
            ("Ctrl-Y stores an empty comment", ["Ctrl-Y", "Enter"], ""),
            ("a change is stored", ["Backspace", "Backspace", "X", "Enter"], "oX"),
            ("Ctrl-W at the end removes the last word", [typed(", beta"), "Ctrl-W", "Enter"], "old, "),
            ("Ctrl-A then Ctrl-K", [typed(" two"), "Ctrl-A", "Ctrl-K", "Enter"], "old "),
        ]
        for what, keys, after in cases:
            with self.subTest(what), h.temp_drive(FILES) as root:
                nqfile.write(comment_path(root), nqfile.build([("A.TXT", "old")]))
                before = read_bytes(comment_path(root))
                r, _ = self.edit(root, script(*keys, "Esc"), "A.TXT", "/E")
                self.assertEqual(r.code, 0)
                if after is None:
                    self.assertEqual(read_bytes(comment_path(root)), before)
                    self.assertTrue(r.stdout.endswith(b"  0 comments added\r\n"))
                else:
                    self.assertEqual(read_bytes(comment_path(root)), nqfile.build([("A.TXT", after)]))
                    self.assertTrue(r.stdout.endswith(b"  1 comment added\r\n"))

    def test_a_full_comment(self):
        with h.temp_drive(FILES) as root:
            nqfile.write(comment_path(root), nqfile.build([("A.TXT", FULL), ("B.TXT", FULL)]))
            r, log = self.edit(root, script("x", "Enter", "Home", "y", "Enter", "Esc"), "*.TXT", "/E")
            # At the end of a full comment a typed character only rings the bell.
            self.assertEqual(r.stdout.count(b"\x07"), 1)
            self.assertEqual(nqfile.read(comment_path(root)).live(),
                             {"A.TXT": FULL, "B.TXT": "y" + FULL[:64]})
            self.assertIn((FIELD_ROW, FIELD_COL + 65), log.cursors)  # a stored comment puts it at the end
            self.assertIn((FIELD_ROW, FIELD_COL + 1), log.cursors)

    def test_keys_that_leave(self):
        for key in ("Esc", "F10", "Ctrl-C"):
            with self.subTest(key=key), h.temp_drive(FILES) as root:
                r, _ = self.edit(root, script(typed("kept"), "Enter", typed("lost"), key), "*.TXT", "/E")
                self.assertEqual(r.code, 0)
                self.assertEqual(nqfile.read(comment_path(root)).live(), {"A.TXT": "kept"})
                self.assertTrue(r.stdout.endswith(b"\r\n\r\n\r\n  1 comment added\r\n"))

    def test_one_panel_serves_every_directory(self):
        with h.temp_drive(FILES) as root:
            # C:\ offers A.TXT, B.TXT, C.TXT, NOTELO.NQ (made for the run) and SUB; then
            # C:\SUB offers ".", "..", D.TXT and its NOTELO.NQ.
            r, log = self.edit(root, script(["Enter"] * 7, typed("deep"), "Enter", "Esc"), "/E", "/S")
            self.assertEqual(r.code, 0)
            last = len(log.frames) - 1
            self.assertEqual(log.text(last, TOP + 1)[:21], "\u2551 Directory: C:\\SUB  ")
            self.assertEqual(log.text(last, TOP + 2)[:24], "\u2551 File name: notelo.nq  ")
            self.assertEqual(r.stdout.count(b"\r\n" * 8), 1)  # the panel was placed once
            self.assertEqual(nqfile.read(comment_path(root, "SUB")).live(), {"D.TXT": "deep"})
            self.assertFalse(os.path.exists(comment_path(root)))
            # Directories are offered by their names, "." and ".." included.
            names = {log.text(f, TOP + 2)[2:25].rstrip() for f in range(len(log.frames))}
            self.assertTrue({"Dir. name: SUB", "Dir. name: .", "Dir. name: ..", "File name: a.txt"} <= names, names)

    def test_ascii_screen_with_ansi_sequences(self):
        with h.temp_drive(FILES) as root:
            r, log = self.edit(root, script(typed("hi"), "Enter", "Esc"), "*.TXT", "/E", "/N")
            out = r.stdout
            # No blank and backspace at the start; the row comes from the driver's reply
            # (row 25 without a terminal), so the panel's top is row 18.
            # The frame is drawn as the top and bottom lines, the sides, then the corners.
            sides = b"".join(b"\x1b[%d;1f|\x1b[%d;80f|" % (row, row) for row in range(19, 23))
            self.assertTrue(out.startswith(b"\r\n" * 8 + b"\x1b[6n"
                                           + b"\x1b[18;2f" + b"-" * 78 + b"\x1b[23;2f" + b"-" * 78 + sides
                                           + b"\x1b[18;1f+\x1b[18;80f+\x1b[23;1f+\x1b[23;80f+"
                                           + b"\x1b[19;3fDirectory:"), out[:500])
            self.assertIn(b"\x1b[19;3fDirectory:\x1b[21;5fComment:\x1b[22;32fPress \x1b[22;38fEsc\x1b[22;41f to quit", out)
            self.assertIn(b"\x1b[20;3fFile name:\x1b[20;14f            \x1b[20;14fa.txt", out)
            self.assertIn(b"\x1b[21;14fhi" + b"\x1b[21;16f" + b" " * 63 + b"\x1b[21;16f", out)
            self.assertTrue(out.endswith(b"\r\n\r\n\r\n  1 comment added\r\n"))
            self.assertNotIn(b"\xcd", out)
            self.assertEqual(log.frames, [])  # nothing went through the BIOS
            self.assertEqual(nqfile.read(comment_path(root)).live(), {"A.TXT": "hi"})


if __name__ == "__main__":
    h.main()
