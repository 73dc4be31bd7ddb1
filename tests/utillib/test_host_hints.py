"""Hints for this host on standard error, after each program's own message and never in its
place: RX and KZ refused on a directory drive, the player's screen-mode refusal in a small
terminal (tmux), a host path to a show that does not exist, and the DOS path behind
"-- FILE NOT FOUND --"."""

import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "harness"))
import dosharness as h  # noqa: E402

PROGRAMS = {name: os.path.abspath(path) for name, path in h.program_arguments(["rx", "kz", "morvix"]).items()}
REFUSED = b"This program won't work on a network drive\r\n"
SCREEN_REFUSED = ("KOVA: Cannot run in current screen mode.\r\n\r\n      Use: mode mono    or\r\n"
                  "           mode bw80    or\r\n           mode co80\r\n\a").encode()


def title(name):
    return name.encode() + b", Quennet Issue, Copyright (C) the Quennet Suite project\r\n\r\n"


class Work(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="hints-")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)


class DirectoryDriveRefusal(Work):
    def test_rx_and_kz_name_the_host_directory_and_show_an_image_drive(self):
        folder = os.path.join(self.dir, "My docs")
        os.mkdir(folder)
        cases = [  # program, its title, arguments, drives, letter, the example
            ("rx", "RX-Revivex", [], {}, "C", b"RX 'A:\\*.*'"),  # C: is the current directory
            ("rx", "RX-Revivex", ["D:\\*.*"], {"D": folder}, "D", b"RX 'A:\\*.*'"),
            ("kz", "KZ-Blankor", ["D:", "/E"], {"D": folder}, "D", b"KZ A: /E"),
        ]
        for program, name, args, drives, letter, example in cases:
            with self.subTest(program=program, letter=letter):
                r = h.run(PROGRAMS[program], args, drives=drives, cwd=folder)
                self.assertEqual((r.code, r.stdout), (1, REFUSED))
                self.assertEqual(r.stderr, title(name) +
                                 letter.encode() + b": is the host directory " + folder.encode() + b".\r\n" +
                                 example.split(b" ")[0] + b" works below the file system: give it a FAT "
                                 b"image or device, as in\r\n  DOSDRIVE_A=disk.img " + example + b"\r\n")

    def test_a_host_directory_name_is_shown_in_the_code_page_and_never_as_controls(self):
        folder = os.path.join(self.dir, "caf\u00e9 \u0416\x1b]0;x\x07")
        os.mkdir(folder)
        r = h.run(PROGRAMS["rx"], ["D:"], drives={"D": folder})
        self.assertEqual(r.stdout, REFUSED)
        self.assertIn(b"D: is the host directory " + self.dir.encode() + b"/caf\x82 ??]0;x?.\r\n", r.stderr)

    def test_an_image_drive_is_not_refused_and_gets_no_hint(self):
        image = h.fat_image(os.path.join(self.dir, "a.img"), 360, 12, files={"KEEP.TXT": b"k"})
        r = h.run(PROGRAMS["rx"], ["A:\\*.*"], drives={"A": image})
        self.assertEqual((r.code, r.stderr), (0, title("RX-Revivex")))


class PlayerHints(Work):
    def test_a_terminal_too_small_is_told_its_size(self):
        with h.Tmux([PROGRAMS["morvix"]], width=70, height=20, cwd=self.dir) as t:
            pane = t.wait_for("[exit ")
        self.assertIn("KOVA: Cannot run in current screen mode.", pane)
        self.assertIn("MORVIX: the terminal is 70 x 20; the player needs 80 x 25 or more\n[exit 1]", pane)
        # The message comes first and stays whole.
        self.assertLess(pane.index("mode co80"), pane.index("MORVIX: the terminal"))

    def test_without_a_terminal_and_on_the_headless_machine(self):
        r = h.run(PROGRAMS["morvix"], [], cwd=self.dir)
        self.assertEqual((r.code, r.stdout), (1, SCREEN_REFUSED))
        self.assertEqual(r.stderr, b"MORVIX: standard output is no terminal; the player needs one of at least 80 x 25\r\n")
        r, _ = h.run_virtual(PROGRAMS["morvix"], [], env={"PC_MODE": "1"}, cwd=self.dir)
        self.assertEqual((r.code, r.stdout), (1, SCREEN_REFUSED))
        self.assertEqual(r.stderr, b"MORVIX: the headless machine is in video mode 1 (PC_MODE); the player needs 3 or 7\r\n")

    def test_a_host_path_to_no_file_is_no_such_file_before_the_screen(self):
        for path in ("/no/such/dir/show.pvx", os.path.join(self.dir, "nosuch.PVX"), "./nosuch.pvx"):
            with self.subTest(path=path):
                r, log = h.run_virtual(PROGRAMS["morvix"], [path], cwd=self.dir)
                self.assertEqual((r.code, r.stdout), (1, b""))
                self.assertEqual(r.stderr, b"MORVIX: no such file: " + path.encode() + b"\r\n")
                self.assertNotIn("\nF ", log)  # no frame: the screen was never used
        # A DOS word without '/' is the player's as before.
        r, _ = h.run_virtual(PROGRAMS["morvix"], ["NOSUCH.PVX"], key_lines=["30 Enter"], cwd=self.dir)
        self.assertEqual((r.code, r.stderr), (1, b""))

    def test_file_not_found_is_followed_by_the_dos_path_looked_for(self):
        os.mkdir(os.path.join(self.dir, "SHOWS"))
        cases = [
            (["NOSHOW"], "C:\\NOSHOW.PVX"),
            (["shows\\demo"], "C:\\SHOWS\\DEMO.PVX"),
            (["C:\\SHOWS\\X", "-snow"], "C:\\SHOWS\\X.PVX"),
        ]
        for args, looked_for in cases:
            with self.subTest(args=args):
                r, log = h.run_virtual(PROGRAMS["morvix"], args, key_lines=["30 Enter"],
                                       drives={"C": self.dir}, cwd=self.dir)
                self.assertEqual(r.code, 1)
                self.assertIn("-- FILE NOT FOUND --", log)
                self.assertEqual(r.stderr, b"MORVIX: " + looked_for.encode() + b" was not found\r\n")


if __name__ == "__main__":
    h.main()
