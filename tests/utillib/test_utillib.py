"""The utility support library through UTILTEST, a utility made of its operations:
the command tail from a shell, paths and drives on real directory drives and FAT images,
yes/no questions and the pause mode with DOS key streams, the file services, the bell,
the critical-error path and the DOS version test."""

import os
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
import dosharness as h  # noqa: E402
import rawfat  # noqa: E402

UTILTEST = h.program_arguments(["utiltest"])["utiltest"]
TITLE = b"UT-Utiltest, Quennet Issue, Copyright (C) the Quennet Suite project\r\n\r\n"
PROMPT = b"Program paused; press any key to continue..."
ERASE = b"\r" + b" " * 45 + b"\r"


def lines(*texts):
    return b"".join(t.encode("latin-1") + b"\r\n" for t in texts)


def listing(first, last):
    return b"".join(b"line %d\r\n" % i for i in range(first, last + 1))


class CommandTailTest(unittest.TestCase):
    def args(self, *words):
        r = h.run(UTILTEST, ["ARGS"] + list(words))
        self.assertEqual(r.code, 0, r)
        return r.out

    def test_words_from_the_shell(self):
        cases = [
            (["a,b", "x y"], '[ARGS][a,b][x y] /\r\n'),
            (["/s/P", "name.txt/e"], '[ARGS][name.txt] /[S][P][E]\r\n'),
            (['say "hi"'], '[ARGS][say "hi"] /\r\n'),
            ([""], '[ARGS][] /\r\n'),
            (["C:\\DOCS\\*.TXT", "/r3"], '[ARGS][C:\\DOCS\\*.TXT] /[R3]\r\n'),
            (["--help"], '[ARGS][--help] /\r\n'),
            (["--version", "x"], '[ARGS][--version][x] /\r\n'),
        ]
        for words, expected in cases:
            with self.subTest(words=words):
                self.assertEqual(self.args(*words), expected)

    def test_tail_of_126_characters_is_taken_and_127_refused(self):
        word = "W" * (126 - len("ARGS "))
        r = h.run(UTILTEST, ["ARGS", word])
        self.assertEqual(r.code, 0)
        self.assertEqual(r.out, "[ARGS][%s] /\r\n" % word)
        r = h.run(UTILTEST, ["ARGS", word + "X"])
        self.assertEqual((r.code, r.stdout, r.stderr), (1, b"", b"Command line too long\r\n"))


class PathTest(unittest.TestCase):
    def setUp(self):
        self.c = h.temp_drive({"A/B/": None, "A/C/": None, "X/Y/": None})
        self.d = h.temp_drive({"SUB/": None})
        self.c_root = self.c.__enter__()
        self.d_root = self.d.__enter__()

    def tearDown(self):
        self.c.__exit__(None, None, None)
        self.d.__exit__(None, None, None)

    def full_paths(self, directory, *paths, current=None):
        r = h.run(UTILTEST, ["FULLPATH", directory] + list(paths),
                  drives={"C": self.c_root, "D": self.d_root}, current=current)
        self.assertEqual(r.code, 0, r)
        return r.out.split("\r\n")[:-1]

    def test_full_path_table(self):
        cases = [
            ("\\A\\B", "..\\C", "0 C:\\A\\C"),
            ("\\A\\B", "\\X\\.\\Y", "0 C:\\X\\Y"),
            ("\\A\\B", "", "0 C:\\A\\B"),
            ("\\A\\B", "Q:FOO", "0 C:\\A\\B\\FOO"),
            ("\\A\\B", "..\\..\\..\\..", "0 C:\\"),
            ("\\A\\B", "x\\y\\..\\z", "0 C:\\A\\B\\X\\Z"),
            ("\\A\\B", "C:\\", "0 C:\\"),
            ("\\A\\B", ".\\.\\", "0 C:\\A\\B"),
            ("\\A\\B", "\\\\A\\\\\\B\\", "0 C:\\A\\B"),
            ("\\A\\B", "d:sub\\..\\new", "0 D:\\NEW"),
            ("\\A\\B", "D:\\", "0 D:\\"),
            ("-", "..", "0 C:\\"),
            ("-", "", "0 C:\\"),
        ]
        for directory, path, expected in cases:
            with self.subTest(directory=directory, path=path):
                out = self.full_paths(directory, path)
                self.assertEqual(out[-1], expected)

    def test_a_result_longer_than_its_buffer_is_refused(self):
        deep = "\\".join(["ABCDEFGH"] * 10)  # 89 characters; the result would be 92
        out = self.full_paths("-", deep)
        self.assertEqual(out, ["2 " + deep.upper()])
        fits = "\\".join(["ABCDEFGH"] * 9) + "\\ABCDE"  # 86: C:\ and 86 = 89 characters
        out = self.full_paths("-", fits)
        self.assertEqual(out, ["0 C:\\" + fits])

    def test_file_spec_completion_table(self):
        # The three completions of a typed spec (NQ's listing, RX, SX): "*.*" where only a
        # drive or a directory is named, and by pattern the extension or the name added.
        cases = [
            # (typed, SX: none, NQ: leading dot, RX: lone leading dot)
            ("-", "*.*", "*.*", "*.*"),
            ("c:", "C:*.*", "C:*.*", "C:*.*"),
            ("d:\\", "D:\\*.*", "D:\\*.*", "D:\\*.*"),
            ("a", "A\\*.*", "A\\*.*", "A\\*.*"),
            ("a\\b\\..", "A\\B\\..\\*.*", "A\\B\\..\\*.*", "A\\B\\..\\*.*"),
            ("nothing..", "NOTHING..\\*.*", "NOTHING..\\*.*", "NOTHING..\\*.*"),
            ("a\\notes", "A\\NOTES", "A\\NOTES.*", "A\\NOTES.*"),
            ("a\\*", "A\\*", "A\\*.*", "A\\*.*"),
            ("x\\.txt", "X\\.TXT", "X\\*.TXT", "X\\*.TXT"),
            ("x\\.a.b", "X\\.A.B", "X\\*.A.B", "X\\.A.B"),
            ("x\\.a.", "X\\.A.", "X\\*.A.", "X\\.A."),
            ("name.", "NAME.", "NAME.", "NAME."),
        ]
        for rule, column in (("N", 1), ("L", 2), ("R", 3)):
            for case in cases:
                with self.subTest(rule=rule, typed=case[0]):
                    r = h.run(UTILTEST, ["SPEC", rule, "159", case[0]],
                              drives={"C": self.c_root, "D": self.d_root})
                    drive = "D" if case[0].startswith("d") else "C"
                    self.assertEqual((r.code, r.out), (0, "1 %s %s\r\n" % (drive, case[column])))

    def test_a_completed_spec_longer_than_its_bound_is_refused(self):
        # SX bounds the spec to the longest full path: 89 characters, completion included.
        name = "\\".join(["ABCDEFGH"] * 9)  # 8 * 9 + 8 = 80 characters
        for typed, expected in ((name + "\\", "1 C " + name + "\\*.*"),
                                (name + "\\ABCD\\", "1 C " + name + "\\ABCD\\*.*"),
                                (name + "\\ABCDE\\", "0 C ")):
            r = h.run(UTILTEST, ["SPEC", "N", "89", typed], drives={"C": self.c_root})
            self.assertEqual(r.out, expected + "\r\n")
        # A drive that does not exist stops the run before the length counts.
        r = h.run(UTILTEST, ["SPEC", "N", "89", "q:" + name + "\\ABCDEFGHIJ"], drives={"C": self.c_root})
        self.assertEqual((r.code, r.out), (1, "Invalid drive specification\r\n"))
        # The longest word this command line holds fits with what completion adds.
        r = h.run(UTILTEST, ["SPEC", "R", "159", "x\\." + "b" * 112], drives={"C": self.c_root})
        self.assertEqual(r.out, "1 C X\\*." + "B" * 112 + "\r\n")

    def test_change_directory_reports_dos_errors(self):
        out = self.full_paths("\\NOWHERE", "x")
        self.assertEqual(out, ["cd 3", "0 C:\\X"])

    def test_current_directory_and_drives(self):
        r = h.run(UTILTEST, ["CURDIR", "C"], drives={"C": self.c_root})
        self.assertEqual(r.out, "C:\\\r\n")
        r = h.run(UTILTEST, ["CURDIR", "Q"], drives={"C": self.c_root})
        self.assertEqual(r.out, "none\r\n")
        r = h.run(UTILTEST, ["DRIVE", "C", "D", "Q", "["], drives={"C": self.c_root, "D": self.d_root})
        self.assertEqual(r.out, "C 1 current C\r\nD 1 current C\r\nQ 0 current C\r\n[ 0 current C\r\n")
        r = h.run(UTILTEST, ["DRIVE", "C", "D"], drives={"C": self.c_root, "D": self.d_root}, current="D")
        self.assertEqual(r.out, "C 1 current D\r\nD 1 current D\r\n")

    def test_check_drive(self):
        r = h.run(UTILTEST, ["CHECK", "C"], drives={"C": self.c_root})
        self.assertEqual((r.code, r.out), (0, "check 0\r\n"))
        r = h.run(UTILTEST, ["CHECK", "Q", "/CODE0"], drives={"C": self.c_root})
        self.assertEqual((r.code, r.out), (1, "Invalid drive specification\r\n"))


class QuestionTest(unittest.TestCase):
    def ask(self, count, keys, code=0):
        return h.run(UTILTEST, ["ASK", str(count), "/CODE%d" % code], keys=keys)

    def test_answers(self):
        r = self.ask(4, b"ynxY")
        self.assertEqual(r.code, 0)
        self.assertEqual(r.out, "Sure (Y/N) ? Y =2\r\nSure (Y/N) ? N =1\r\n"
                                "Sure (Y/N) ? X =0\r\nSure (Y/N) ? Y =2\r\n")

    def test_extended_keys_and_the_end_of_input_end_the_program_with_the_code_unchanged(self):
        cases = [(b"y" + h.keys(("F10",)), 3), (b"y" + h.keys(("Up",)), 0), (b"y", 5)]
        for keys, code in cases:
            with self.subTest(keys=keys):
                r = self.ask(3, keys, code)  # the end of the input reads as Ctrl-C
                self.assertEqual(r.code, code)
                self.assertEqual(r.out, "Sure (Y/N) ? Y =2\r\nSure (Y/N) ? \r\n")

    def test_ctrl_c_at_the_question(self):
        # On the headless machine the Ctrl-C comes only when the question reads it (in a
        # pipe a Ctrl-C typed ahead already stops the output before the question).
        result, _ = h.run_virtual(UTILTEST, ["ASK", "3", "/CODE3"], key_lines=["1 y", "2 Ctrl-C"])
        self.assertEqual(result.code, 3)
        self.assertEqual(result.out, "Sure (Y/N) ? Y =2\r\nSure (Y/N) ? \r\n")


class TerminalTest(unittest.TestCase):
    """Keys typed on a real terminal (tmux): raw mode, one key at a time, F10 as an
    extended key, and the terminal's own line end left alone."""

    def test_questions_on_a_terminal(self):
        with h.temp_drive({}) as root:
            with h.Tmux([UTILTEST, "ASK", "3", "/CODE6"], env=h.clean_environment({"C": root})) as t:
                t.wait_for("Sure (Y/N) ?")
                t.type("n")
                t.wait_for("N =1")
                t.type("y")
                t.wait_for("Y =2")
                t.send("F10")
                pane = t.wait_for("[exit 6]")
        self.assertIn("Sure (Y/N) ? N =1\nSure (Y/N) ? Y =2\nSure (Y/N) ?\n[exit 6]", pane)


class PauseTest(unittest.TestCase):
    """Pause mode on the headless machine, whose keys come at their ticks: a key counts as
    pressed during the listing only once its tick has come, and each pause's key read
    moves the clock to the next key."""

    def pause(self, count, key_lines, switches=(), code=0):
        result, _ = h.run_virtual(UTILTEST, ["PAUSE", str(count), "/CODE%d" % code] + list(switches),
                                  key_lines=key_lines, merge=True)
        self.assertTrue(result.stdout.startswith(TITLE), result.stdout)
        return result.code, result.stdout[len(TITLE):]

    def test_screenfuls_with_p(self):
        code, out = self.pause(50, ["1 a", "2 b"], ["/P"])
        self.assertEqual(code, 0)
        self.assertEqual(out, listing(1, 23) + PROMPT + ERASE + listing(24, 46) + PROMPT + ERASE
                         + listing(47, 50) + b"done\r\n")

    def test_screenfuls_with_p_and_tv(self):
        code, out = self.pause(30, ["1 a"], ["/P", "/TV"])
        self.assertEqual(out, listing(1, 21) + PROMPT + ERASE + listing(22, 30) + b"done\r\n")

    def test_without_p_there_is_no_pause(self):
        code, out = self.pause(60, [])
        self.assertEqual((code, out), (0, listing(1, 60) + b"done\r\n"))

    def test_a_key_pauses_and_space_keeps_paging_until_another_key(self):
        # The key waiting at the start pauses after line 1; Space turns paging on: the
        # next pause comes 23 lines later; 'x' answers it and paging stops.
        code, out = self.pause(80, ["0 k", "1 Space", "2 x"])
        self.assertEqual(code, 0)
        self.assertEqual(out, listing(1, 1) + PROMPT + ERASE + listing(2, 24) + PROMPT + ERASE
                         + listing(25, 80) + b"done\r\n")

    def test_enter_steps_one_entry_at_a_time(self):
        code, out = self.pause(5, ["0 k", "1 Enter", "2 Enter", "3 z"])
        self.assertEqual(out, listing(1, 1) + PROMPT + ERASE + listing(2, 2) + PROMPT + ERASE
                         + listing(3, 3) + PROMPT + ERASE + listing(4, 5) + b"done\r\n")

    def test_a_key_caught_right_after_a_screenful_pause_does_not_pause_again(self):
        # Both keys come at tick 1: the pause at line 23 reads 'a'; 'b' is then waiting and
        # the poll after line 23 takes it without a second pause.
        code, out = self.pause(30, ["1 a", "1 b"], ["/P"])
        self.assertEqual(out, listing(1, 23) + PROMPT + ERASE + listing(24, 30) + b"done\r\n")

    def test_keys_that_end_the_listing(self):
        cases = [
            (["1 Esc"], ["/P"], 23),      # Esc at a pause
            (["1 Ctrl-C"], ["/P"], 23),   # Ctrl-C at a pause
            (["1 F10"], ["/P"], 23),      # F10 at a pause
        ]
        for keys, switches, last in cases:
            with self.subTest(keys=keys):
                code, out = self.pause(40, keys, switches, code=3)
                self.assertEqual(code, 3)
                self.assertEqual(out, listing(1, last) + PROMPT + ERASE)
        for key in ("Esc", "F10"):
            with self.subTest(polled=key):
                code, out = self.pause(40, ["0 " + key], [], code=4)
                self.assertEqual((code, out), (4, listing(1, 1)))


class FileServiceTest(unittest.TestCase):
    EXPECTED = lines("create 0", "write 0", "written 12", "close 0", "open 0", "seek 7", "read 0",
                     "world", "read at end 0", "done 0", "close 0", "read closed 1", "done 0",
                     "delete 0", "open missing 2")

    def test_on_a_directory_drive(self):
        with h.temp_drive({}) as root:
            r = h.run(UTILTEST, ["FILE", "TEST.DAT"], drives={"C": root})
            self.assertEqual(r.stdout, self.EXPECTED)
            self.assertEqual(os.listdir(root), [])
            r = h.run(UTILTEST, ["WRITE", "C:\\NEW.TXT", "kept text"], drives={"C": root})
            self.assertEqual(r.out, "create 0\r\nwrite 0\r\nclose 0\r\n")
            with open(os.path.join(root, "NEW.TXT"), "rb") as f:
                self.assertEqual(f.read(), b"kept text")

    def test_on_a_fat_image(self):
        with tempfile.TemporaryDirectory() as work:
            image = h.fat_image(os.path.join(work, "a.img"), files={"OLD.TXT": b"old"})
            r = h.run(UTILTEST, ["FILE", "A:\\TEST.DAT"], drives={"A": image, "C": work})
            self.assertEqual(r.stdout, self.EXPECTED)
            r = h.run(UTILTEST, ["WRITE", "A:\\NEW.TXT", "on the image"], drives={"A": image, "C": work})
            self.assertEqual(r.code, 0, r)
            self.assertEqual(h.mtype(image, "NEW.TXT"), b"on the image")
            self.assertEqual(sorted(h.mdir(image)), ["::/NEW.TXT", "::/OLD.TXT"])
            code, report = h.fsck(image)
            self.assertEqual(code, 0, report)

    def test_search_records(self):
        a_year_on = time.mktime((1988, 3, 1, 13, 5, 0, 0, 0, -1))
        files = {"README.TXT": b"hello", "BIG.DAT": (b"x" * 70000, a_year_on),
                 "SUB/": None, "SUB/INNER.TXT": b""}
        with h.temp_drive(files) as root:
            r = h.run(UTILTEST, ["FIND", "*.*", "16"], drives={"C": root})
            self.assertEqual(r.out, "BIG.DAT 32 70,000 Tue Mar  1 88  1:05 pm\r\n"
                                    "README.TXT 32 5 Sun Mar  1 87  1:05 pm\r\n"
                                    "SUB 16 0 Sun Mar  1 87  1:05 pm\r\n"
                                    "end\r\n")
            r = h.run(UTILTEST, ["FIND", "C:\\SUB\\*.*", "16"], drives={"C": root})
            self.assertEqual([line.split(" ")[0] for line in r.out.split("\r\n")[:-1]],
                             [".", "..", "INNER.TXT", "end"])
            r = h.run(UTILTEST, ["FIND", "*.TXT", "6"], drives={"C": root})
            self.assertEqual(r.out, "README.TXT 32 5 Sun Mar  1 87  1:05 pm\r\nend\r\n")
            r = h.run(UTILTEST, ["FIND", "NONE.*", "6"], drives={"C": root})
            self.assertEqual(r.out, "end\r\n")


class WalkTest(unittest.TestCase):
    """The directory walk of NQ and SX: its order, its depth limit, the room it keeps for
    each directory's own paths, and the stop when a limit is passed."""

    TOO_COMPLEX = b"\r\nDirectories too complex\r\n"

    def walk(self, drives, start, deepest, room, subdirectories=True):
        args = ["WALK", start, str(deepest), str(room)] + (["/S"] if subdirectories else [])
        return h.run(UTILTEST, args, drives=drives)

    def test_depth_first_in_disk_order_each_directory_before_those_below(self):
        with tempfile.TemporaryDirectory() as work:
            # The disk order is the order mmd made them in, not the alphabet's.
            image = h.fat_image(os.path.join(work, "a.img"), files={
                "ZED/": None, "ALPHA/": None, "ZED/INNER/": None, "ZED/FILE.TXT": b"f",
                "ZED/INNER/LAST/": None, "ALPHA/SECOND/": None, "ROOT.TXT": b"r"})
            drives = {"A": image, "C": work}
            r = self.walk(drives, "A:\\", 10, 12)
            self.assertEqual((r.code, r.stdout), (0, lines(
                "visit A:\\ 3", "visit A:\\ZED 4", "visit A:\\ZED\\INNER 3",
                "visit A:\\ZED\\INNER\\LAST 2", "visit A:\\ALPHA 3", "visit A:\\ALPHA\\SECOND 2",
                "walked")))
            r = self.walk(drives, "A:\\ZED", 10, 12, subdirectories=False)
            self.assertEqual((r.code, r.stdout), (0, lines("visit A:\\ZED 4", "walked")))

    def test_the_deepest_level_is_entered_and_the_next_stops_the_run(self):
        with h.temp_drive({"L1/L2/L3/L4/": None}) as root:
            visits = ["visit C:\\ 1"] + ["visit C:\\" + "\\".join("L%d" % i for i in range(1, n + 1))
                                         + (" 2" if n == 4 else " 3") for n in range(1, 5)]
            r = self.walk({"C": root}, "C:\\", 4, 3)
            self.assertEqual((r.code, r.stdout), (0, lines(*visits, "walked")))
            r = self.walk({"C": root}, "C:\\", 3, 3)
            self.assertEqual((r.code, r.stdout), (1, lines(*visits[:4]) + self.TOO_COMPLEX))

    def test_room_for_the_own_paths_of_each_subdirectory(self):
        # C:\ABCDEFGH is 11 characters; with its separator and 54 more it is DOS's 66.
        with h.temp_drive({"ABCDEFGH/": None}) as root:
            r = self.walk({"C": root}, "C:\\", 5, 54)
            self.assertEqual((r.code, r.stdout), (0, lines("visit C:\\ 1", "visit C:\\ABCDEFGH 2", "walked")))
            r = self.walk({"C": root}, "C:\\", 5, 55)
            self.assertEqual((r.code, r.stdout), (1, lines("visit C:\\ 1") + self.TOO_COMPLEX))
            # The starting directory is the program's to check.
            r = self.walk({"C": root}, "C:\\ABCDEFGH", 5, 60)
            self.assertEqual((r.code, r.stdout), (0, lines("visit C:\\ABCDEFGH 2", "walked")))

    def test_a_directory_that_cannot_be_read_is_reported_not_taken_for_empty(self):
        with tempfile.TemporaryDirectory() as work:
            image = h.fat_image(os.path.join(work, "a.img"), files={
                "SUB/": None, "SUB/INNER/": None, "NEXT/": None})
            view = rawfat.RawFat(image)
            bad = view.cluster_sector(view.directory_start(b"SUB        "))
            r = h.run(UTILTEST, ["WALK", "A:\\", "10", "12", "/S", "/CRIT"], drives={"A": image},
                      bad={"A": str(bad)})
            self.assertEqual((r.code, r.stdout), (0, lines(
                "visit A:\\ 2", "visit A:\\SUB 0", "unreadable A:\\SUB", "visit A:\\NEXT 2", "walked")))


class CriticalErrorTest(unittest.TestCase):
    def test_a_failing_disk_returns_a_failure_without_a_question(self):
        with tempfile.TemporaryDirectory() as work:
            image = h.fat_image(os.path.join(work, "a.img"), files={"F.TXT": b"data"})
            # A 1.44 MB floppy's root directory begins at sector 19.
            common = dict(drives={"A": image, "C": work}, bad={"A": "19-32"}, keys=b"")
            r = h.run(UTILTEST, ["OPEN", "A:\\F.TXT", "/CRIT"], **common)
            self.assertEqual(r.out, "open %s\r\n" % format(0x3D02, ",d"))
            r = h.run(UTILTEST, ["OPEN", "A:\\F.TXT"], **common)
            self.assertEqual(r.out, "open 13\r\n")
            r = h.run(UTILTEST, ["OPEN", "A:\\F.TXT", "/CRIT"], drives={"A": image, "C": work})
            self.assertEqual(r.out, "open 0\r\n")


class VersionAndBellTest(unittest.TestCase):
    def test_dos_version(self):
        r = h.run(UTILTEST, ["VERSION", "3"])
        self.assertEqual((r.code, r.out), (0, "version ok\r\n"))
        # Under DOS 1 the program ends through its PSP, which has no exit code.
        r = h.run(UTILTEST, ["VERSION", "1", "/CODE5"])
        self.assertEqual((r.code, r.out), (0, "Incorrect DOS version\r\n"))

    def test_one_bell_a_second(self):
        # The headless clock starts at midnight and moves 18.2 ticks a second.
        result, _ = h.run_virtual(UTILTEST, ["BEEP", "20", "0", "5", "18", "0"])
        self.assertEqual(result.stdout, b"[\a][][][\a][]\r\n")


if __name__ == "__main__":
    h.main()
