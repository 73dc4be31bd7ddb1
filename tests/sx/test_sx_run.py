"""SX run as a user runs it on directory drives: the file spec rules, the switches, the
summary, the questions, the read-only handling, the /S walk and its limits, the screen and
log layouts and the exit codes. Output bytes are compared exactly; the files left behind are
compared with what was there before."""

import fcntl
import os
import select
import signal
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "harness"))
sys.path.insert(0, HERE)
import dosharness as h  # noqa: E402
import sxtext as t  # noqa: E402

PROGRAMS = h.program_arguments(["sx"])


def snapshot(root):
    """Every file under root (links not followed) with its bytes; directories too."""
    found = {}
    for directory, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(directory, name)
            key = os.path.relpath(path, root)
            if os.path.islink(path):
                found[key] = ("link", os.readlink(path))
            elif os.path.isdir(path):
                found[key] = ("dir",)
            else:
                with open(path, "rb") as f:
                    found[key] = ("file", f.read())
    return found


class SxCase(unittest.TestCase):
    maxDiff = None

    def sx(self, root, args, keys=b"", **kw):
        result = h.run(PROGRAMS["sx"], args, drives={"C": root}, keys=keys, **kw)
        self.assertTrue(result.stderr.startswith(b"SX-Scrubix, Quennet Issue, "), result)
        return result

    def assertOutput(self, result, expected, code=0):
        self.assertEqual(result.out, expected)
        self.assertEqual(result.code, code, result)


RAN_OUT = b"standard input ended before the question was answered\n"


class StartUpTest(SxCase):
    def test_refusals_touch_nothing(self):
        files = {"DOCS/A.TXT": b"a", "B.TXT": b"b", "OLD.DIR/C.TXT": b"c"}
        cases = [
            ([], "Must specify files to wipe"),
            (["C:\\DOCS"], "Must specify files to wipe"),
            (["docs"], "Must specify files to wipe"),
            (["C:\\DOCS\\"], "Must specify files to wipe"),
            (["C:\\DOCS\\."], "Must specify files to wipe"),
            (["C:\\DOCS\\.."], "Must specify files to wipe"),
            (["C:\\OLD.DIR"], "Must specify files to wipe"),
            (["C:\\DOCS\\..\\OLD.DIR"], "Must specify files to wipe"),
            (["C:"], "Must specify files to wipe"),
            (["C:\\"], "Must specify files to wipe"),
            (["Q:*.*"], "Invalid drive specification"),
            (["C:\\NOPE\\*.*"], "Directory not found C:\\NOPE"),
            (["C:\\B.TXT\\*.*"], "Directory not found C:\\B.TXT"),
            (["C:\\" + "LONGNAME\\" * 10 + "*.*"], "Unable to read from drive C"),
        ]
        for args, message in cases:
            with self.subTest(args=args), h.temp_drive(files) as root:
                before = snapshot(root)
                result = self.sx(root, args, keys=b"n")
                self.assertOutput(result, message + "\r\n", code=1)
                self.assertEqual(snapshot(root), before)

    def test_usage_wipes_nothing(self):
        with h.temp_drive({"A.TXT": b"a"}) as root:
            result = self.sx(root, ["?"])
            self.assertEqual(result.code, 0)
            self.assertTrue(result.out.startswith("    SCRUBIX  filespec [switches]\r\n\r\n"))
            self.assertTrue(os.path.exists(os.path.join(root, "A.TXT")))

    def test_directory_with_all_files_typed_is_accepted(self):
        with h.temp_drive({"DOCS/A.TXT": b"a", "DOCS/B.DOC": b"b"}) as root:
            result = self.sx(root, ["c:\\docs\\*.*"], keys=b"n")
            self.assertOutput(result, t.summary("*.*") + t.confirmation("N") +
                              t.block("C:\\DOCS", t.head("A.TXT") + t.WIPED,
                                      t.head("B.DOC") + t.WIPED))
            self.assertEqual(os.listdir(os.path.join(root, "DOCS")), [])

    def test_relative_specs_resolve_against_the_current_directory(self):
        with h.temp_drive({"SUB/A.TXT": b"a", "B.TXT": b"b"}) as root:
            result = self.sx(root, ["sub\\*.txt"], keys=b"n")
            self.assertOutput(result, t.summary("*.TXT") + t.confirmation("N") +
                              t.block("C:\\SUB", t.head("A.TXT") + t.WIPED))
            self.assertEqual(snapshot(root), {"SUB": ("dir",), "B.TXT": ("file", b"b")})


class SummaryTest(SxCase):
    def test_switches_shape_the_summary(self):
        cases = [
            ([], dict()),
            (["/V5"], dict(value=5)),
            (["/V300"], dict(value=0)),
            (["/V40000"], dict(value=0)),
            (["/G"], dict(government=True, value=0xF6)),
            (["/g+"], dict(government=True, value=0xF6)),
            (["/G", "/V5"], dict(government=True, value=5)),
            (["/G", "/N"], dict(action="Delete")),
            (["/N"], dict(action="Delete")),
            (["/R3"], dict(count=3)),
            (["/R0"], dict(count=1)),
            (["/R"], dict(count=1)),
            (["/R1234"], dict(count=1234)),
            (["/S"], dict(subdirectories=True)),
            (["/G", "/S", "/R2"], dict(government=True, value=0xF6, subdirectories=True, count=2)),
        ]
        with h.temp_drive({"EMPTY/": None}) as root:
            for switches, settings in cases:
                with self.subTest(switches=switches):
                    result = self.sx(root, ["C:\\EMPTY\\*.*"] + switches, keys=b"n")
                    self.assertOutput(result, t.summary("*.*", **settings) + t.confirmation("N") +
                                      t.block("C:\\EMPTY"))

    def test_confirmation_is_asked_again_until_y_or_n(self):
        with h.temp_drive({"EMPTY/": None}) as root:
            result = self.sx(root, ["C:\\EMPTY\\*.*"], keys=b"x\rn")
            self.assertOutput(result, t.summary("*.*") + t.confirmation("X", "\r", "N") +
                              t.block("C:\\EMPTY"))

    def test_extended_key_or_end_of_answers_at_confirmation_stops(self):
        # (A Ctrl-C in a pipe may be taken by the break check of any output before the
        # question; the terminal test types it at the question itself.)  An extended key
        # keeps the exit code 0; answers that run out answered nothing and give 1.
        for keys, code in ((b"\x00\x3b", 0), (b"", 1)):
            with self.subTest(keys=keys), h.temp_drive({"A.TXT": b"a"}) as root:
                result = self.sx(root, ["C:\\*.*"], keys=keys)
                self.assertOutput(result, t.summary("*.*") + "\r\n" + t.CONFIRM_QUESTION + "\r\n", code)
                self.assertEqual(result.stderr.endswith(RAN_OUT), code == 1)
                self.assertTrue(os.path.exists(os.path.join(root, "A.TXT")))


class FileQuestionTest(SxCase):
    def test_single_name_asks_for_the_file_only(self):
        with h.temp_drive({"A.TXT": b"a", "B.TXT": b"b"}) as root:
            result = self.sx(root, ["C:\\A.TXT"], keys=b"y")
            self.assertOutput(result, t.summary("A.TXT") +
                              t.block("C:\\", t.asked("A.TXT", t.WIPED)))
            self.assertEqual(snapshot(root), {"B.TXT": ("file", b"b")})

    def test_answers_on_the_screen_and_in_a_log(self):
        # A.TXT is skipped; B.TXT gets three answers that are neither Y nor N (a letter,
        # Enter and a function key, of which only the letter is echoed) before its Y.
        keys = b"nz\r\x00\x3by"
        for log in (False, True):
            with self.subTest(log=log), h.temp_drive({"A.TXT": b"a", "B.TXT": b"b"}) as root:
                result = self.sx(root, ["C:\\*.TXT", "/P"] + (["/LOG"] if log else []), keys=keys)
                expected = t.summary("*.TXT") + t.block(
                    "C:\\",
                    t.asked("A.TXT", " Skipped...", log=log),
                    t.asked("B.TXT", t.WIPED, retries=("Z", "", ""), log=log))
                self.assertOutput(result, expected)
                self.assertEqual(snapshot(root), {"A.TXT": ("file", b"a")})

    def test_delete_only_question(self):
        with h.temp_drive({"A.TXT": b"a"}) as root:
            result = self.sx(root, ["C:\\A.TXT", "/N"], keys=b"Y")
            self.assertOutput(result, t.summary("A.TXT", action="Delete") +
                              t.block("C:\\", t.asked("A.TXT", "Deleted.", action="Delete")))
            self.assertEqual(snapshot(root), {})

    def test_ctrl_c_at_a_file_question_keeps_the_exit_code(self):
        # The first file cannot be wiped (a second hard link makes it read-only), which
        # sets the exit code to 1; the answers run out at the second question, which
        # reads as Ctrl-C and ends the run with 1.
        with h.temp_drive({"A.TXT": b"a", "B.TXT": b"b"}) as root, h.temp_drive() as outside:
            os.link(os.path.join(root, "A.TXT"), os.path.join(outside, "A.LNK"))
            result = self.sx(root, ["C:\\*.TXT", "/P"], keys=b"y")
            self.assertOutput(result, t.summary("*.TXT") + "\r\nDirectory: C:\\" +
                              "\r\n" + t.asked("A.TXT", "Error opening file", read_only=True) +
                              "\r\n" + t.head("B.TXT") + t.file_question(), code=1)
            self.assertEqual(snapshot(root), {"A.TXT": ("file", b"a"), "B.TXT": ("file", b"b")})

    def test_scripted_answers_that_run_out_stop_like_ctrl_c(self):
        # The output of a Ctrl-C, and exit code 1 after a line on standard error: a
        # script must not take the file it left for a wiped one.
        with h.temp_drive({"A.TXT": b"a"}) as root:
            result = self.sx(root, ["C:\\A.TXT"])
            self.assertOutput(result, t.summary("A.TXT") + "\r\nDirectory: C:\\\r\n" +
                              t.head("A.TXT") + t.file_question(), code=1)
            self.assertTrue(result.stderr.endswith(b"\r\n\r\n" + RAN_OUT), result.stderr)
            self.assertEqual(snapshot(root), {"A.TXT": ("file", b"a")})


class ReadOnlyTest(SxCase):
    def make(self, root):
        path = os.path.join(root, "RO.TXT")
        os.chmod(path, 0o444)
        return path

    def test_refused_without_confirmation(self):
        for switches in ([], ["/N"]):
            with self.subTest(switches=switches), h.temp_drive({"RO.TXT": b"keep", "A.TXT": b"a"}) as root:
                self.make(root)
                result = self.sx(root, ["C:\\*.TXT"] + switches, keys=b"n")
                action = "Delete" if switches else "Wipe"
                done = "Deleted." if switches else t.WIPED
                self.assertOutput(result, t.summary("*.TXT", action=action) + t.confirmation("N") +
                                  t.block("C:\\", t.head("A.TXT") + done, t.head("RO.TXT") + t.REFUSAL))
                self.assertEqual(snapshot(root), {"RO.TXT": ("file", b"keep")})

    def test_removed_when_confirmed(self):
        with h.temp_drive({"RO.TXT": b"keep"}) as root:
            self.make(root)
            result = self.sx(root, ["C:\\RO.TXT", "/R2"], keys=b"y")
            removed = "Read-only restriction removed. "
            line = t.asked("RO.TXT", removed + t.counted("RO.TXT", 2, prefix=removed) + "Deleted.",
                           read_only=True)
            self.assertOutput(result, t.summary("RO.TXT", count=2) + t.block("C:\\", line))
            self.assertEqual(snapshot(root), {})

    def test_a_file_with_two_links_is_never_wiped(self):
        with h.temp_drive({"A.TXT": b"shared data"}) as root, h.temp_drive() as outside:
            other = os.path.join(outside, "OTHER")
            os.link(os.path.join(root, "A.TXT"), other)
            result = self.sx(root, ["C:\\A.TXT"], keys=b"y")
            self.assertOutput(result, t.summary("A.TXT") +
                              t.block("C:\\", t.asked("A.TXT", "Error opening file", read_only=True)),
                              code=1)
            with open(other, "rb") as f:
                self.assertEqual(f.read(), b"shared data")
            self.assertEqual(snapshot(root), {"A.TXT": ("file", b"shared data")})


class RepetitionTest(SxCase):
    def test_counter_on_the_screen_pieces_in_a_log(self):
        files = {"A.TXT": b"a" * 5000, "B.TXT": b""}
        with h.temp_drive(files) as root:
            result = self.sx(root, ["C:\\*.TXT", "/R3"], keys=b"n")
            def screen(name):
                return t.head(name) + t.counted(name, 3) + "Deleted."
            self.assertOutput(result, t.summary("*.TXT", count=3) + t.confirmation("N") +
                              t.block("C:\\", screen("A.TXT"), screen("B.TXT")))
            self.assertEqual(snapshot(root), {})
        with h.temp_drive(files) as root:
            result = self.sx(root, ["C:\\*.TXT", "/R3", "/LOG"], keys=b"n")
            line = "Wiped clear. " * 3 + "Deleted."
            self.assertOutput(result, t.summary("*.TXT", count=3) + t.confirmation("N") +
                              t.block("C:\\", t.head("A.TXT", log=True) + line,
                                      t.head("B.TXT", log=True) + line))
            self.assertEqual(snapshot(root), {})

    def test_government_and_delete_only_runs(self):
        files = {"A.TXT": b"x" * 70000, "HID.SYS": b"y"}
        for switches, summary, done in (
                (["/G"], t.summary("*.*", government=True, value=0xF6), t.WIPED),
                (["/G", "/V9", "/R2"], t.summary("*.*", government=True, value=9, count=2), None),
                (["/N", "/G"], t.summary("*.*", action="Delete"), "Deleted.")):
            with self.subTest(switches=switches), h.temp_drive(files) as root:
                result = self.sx(root, ["C:\\*.*"] + switches, keys=b"n")
                lines = []
                for name in ("A.TXT", "HID.SYS"):
                    if done is None:
                        lines.append(t.head(name) + t.counted(name, 2) + "Deleted.")
                    else:
                        lines.append(t.head(name) + done)
                self.assertOutput(result, summary + t.confirmation("N") + t.block("C:\\", *lines))
                self.assertEqual(snapshot(root), {})


class WalkTest(SxCase):
    def test_each_directory_before_its_subdirectories(self):
        files = {"A.TXT": b"a", "SUB1/B.TXT": b"b", "SUB1/DEEP/C.TXT": b"c", "SUB2/X.DOC": b"x",
                 "SUB2/EMPTY/": None}
        with h.temp_drive(files) as root:
            result = self.sx(root, ["C:\\*.TXT", "/S"], keys=b"n")
            self.assertOutput(result, t.summary("*.TXT", subdirectories=True) + t.confirmation("N") +
                              t.block("C:\\", t.head("A.TXT") + t.WIPED) +
                              t.block("C:\\SUB1", t.head("B.TXT") + t.WIPED) +
                              t.block("C:\\SUB1\\DEEP", t.head("C.TXT") + t.WIPED) +
                              t.block("C:\\SUB2") + t.block("C:\\SUB2\\EMPTY"))
            self.assertEqual(snapshot(root), {"SUB1": ("dir",), "SUB1/DEEP": ("dir",),
                                              "SUB2": ("dir",), "SUB2/EMPTY": ("dir",),
                                              "SUB2/X.DOC": ("file", b"x")})

    def test_without_s_subdirectories_stay(self):
        with h.temp_drive({"A.TXT": b"a", "SUB/B.TXT": b"b"}) as root:
            result = self.sx(root, ["C:\\*.*"], keys=b"n")
            self.assertOutput(result, t.summary("*.*") + t.confirmation("N") +
                              t.block("C:\\", t.head("A.TXT") + t.WIPED))
            self.assertEqual(snapshot(root), {"SUB": ("dir",), "SUB/B.TXT": ("file", b"b")})

    def test_depth_limit(self):
        # Directories D nested 23 deep, a file in each level and in the root.
        files = {"F.TXT": b"0"}
        for level in range(1, 24):
            files["D/" * level + "F.TXT"] = b"%d" % level
        with h.temp_drive(files) as root:
            result = self.sx(root, ["C:\\*.TXT", "/S"], keys=b"n")
            expected = t.summary("*.TXT", subdirectories=True) + t.confirmation("N")
            for level in range(0, 23):
                path = "C:\\" + "\\".join(["D"] * level)
                expected += t.block(path, t.head("F.TXT") + t.WIPED)
            expected += "\r\nDirectories too complex\r\n"
            self.assertOutput(result, expected, code=1)
            deepest = os.path.join(root, *(["D"] * 23), "F.TXT")
            with open(deepest, "rb") as f:
                self.assertEqual(f.read(), b"23")
            self.assertEqual(sum(1 for _, _, names in os.walk(root) for _ in names), 1)

    def test_a_path_too_long_for_dos_stops_the_walk(self):
        # C:\ and six names of 8 characters take 56 characters; a seventh level would
        # make its search longer than a DOS path can be.
        parts = ["DIR%05d" % i for i in range(1, 8)]
        files = {}
        for level in range(0, 8):
            files["/".join(parts[:level] + ["F.TXT"])] = b"x"
        with h.temp_drive(files) as root:
            result = self.sx(root, ["C:\\*.TXT", "/S"], keys=b"n")
            expected = t.summary("*.TXT", subdirectories=True) + t.confirmation("N")
            for level in range(0, 7):
                path = "C:\\" + "\\".join(parts[:level])
                expected += t.block(path, t.head("F.TXT") + t.WIPED)
            expected += "\r\nDirectories too complex\r\n"
            self.assertOutput(result, expected, code=1)
            self.assertTrue(os.path.exists(os.path.join(root, *parts, "F.TXT")))

    def test_symbolic_links_are_not_followed(self):
        with h.temp_drive({"A.TXT": b"a"}) as root, \
                h.temp_drive({"SECRET.TXT": b"outside", "DIR/IN.TXT": b"in"}) as outside:
            os.symlink(os.path.join(outside, "SECRET.TXT"), os.path.join(root, "LINK.TXT"))
            os.symlink(os.path.join(outside, "DIR"), os.path.join(root, "LINKDIR"))
            before = snapshot(outside)
            result = self.sx(root, ["C:\\*.*", "/S"], keys=b"n")
            self.assertOutput(result, t.summary("*.*", subdirectories=True) + t.confirmation("N") +
                              t.block("C:\\", t.head("A.TXT") + t.WIPED))
            self.assertEqual(snapshot(outside), before)
            self.assertEqual(sorted(os.listdir(root)), ["LINK.TXT", "LINKDIR"])


class EngineOnDirectoryDrivesTest(SxCase):
    def test_other_files_keep_their_bytes(self):
        files = {"A.TXT": os.urandom(10000), "B.DOC": os.urandom(3000), "C.TXT": b""}
        with h.temp_drive(files) as root:
            result = self.sx(root, ["C:\\*.TXT", "/G"], keys=b"n")
            self.assertOutput(result, t.summary("*.TXT", government=True, value=0xF6) +
                              t.confirmation("N") +
                              t.block("C:\\", t.head("A.TXT") + t.WIPED, t.head("C.TXT") + t.WIPED))
            self.assertEqual(snapshot(root), {"B.DOC": ("file", files["B.DOC"])})

    def test_one_character_names_in_use_are_left_alone(self):
        # The wiped file takes the first free one-character name, in its own directory.
        files = {"0": b"zero", "1": b"one", "SUB/2": b"two", "SUB/A.TXT": b"a"}
        with h.temp_drive(files) as root:
            result = self.sx(root, ["C:\\SUB\\A.TXT"], keys=b"y")
            self.assertOutput(result, t.summary("A.TXT") +
                              t.block("C:\\SUB", t.asked("A.TXT", t.WIPED)))
            self.assertEqual(snapshot(root), {"0": ("file", b"zero"), "1": ("file", b"one"),
                                              "SUB": ("dir",), "SUB/2": ("file", b"two")})

    def test_a_file_of_4_gib_is_not_wiped_in_part(self):
        # Its length does not fit DOS's 32 bits: wiping it is refused before anything
        # about it changes; deleting it alone is done.
        with h.temp_drive({"A.TXT": b"a"}) as root:
            huge = os.path.join(root, "HUGE.DAT")
            with open(huge, "wb") as f:
                f.truncate(4 * 1024 ** 3)
            os.utime(huge, (h.FIXED_TIME, h.FIXED_TIME))
            result = self.sx(root, ["C:\\*.*"], keys=b"n")
            self.assertOutput(result, t.summary("*.*") + t.confirmation("N") +
                              t.block("C:\\", t.head("A.TXT") + t.WIPED,
                                      t.head("HUGE.DAT") + "Error opening file"), code=1)
            self.assertEqual(os.listdir(root), ["HUGE.DAT"])
            self.assertEqual(os.stat(huge).st_size, 4 * 1024 ** 3)
            self.assertEqual(os.stat(huge).st_mtime, h.FIXED_TIME)
            result = self.sx(root, ["C:\\HUGE.DAT", "/N"], keys=b"y")
            self.assertOutput(result, t.summary("HUGE.DAT", action="Delete") +
                              t.block("C:\\", t.asked("HUGE.DAT", "Deleted.", action="Delete")))
            self.assertEqual(os.listdir(root), [])

    def test_a_file_held_by_another_program_is_reported_and_kept(self):
        with h.temp_drive({"A.TXT": b"held", "B.TXT": b"b"}) as root:
            with open(os.path.join(root, "A.TXT"), "r+b") as held:
                fcntl.flock(held, fcntl.LOCK_EX)
                result = self.sx(root, ["C:\\*.TXT"], keys=b"n")
            self.assertOutput(result, t.summary("*.TXT") + t.confirmation("N") +
                              t.block("C:\\", t.head("A.TXT") + "Error opening file",
                                      t.head("B.TXT") + t.WIPED), code=1)
            self.assertEqual(snapshot(root), {"A.TXT": ("file", b"held")})


class ChangedWhileAskingTest(SxCase):
    """Files that change between the search and the wipe: SX waits at a file's question
    while the test changes the file on the host, then answers."""

    def read_until(self, proc, text, seen):
        while text not in seen:
            ready, _, _ = select.select([proc.stdout], [], [], 20)
            if not ready:
                self.fail("%r did not show; output so far: %r" % (text, seen))
            chunk = os.read(proc.stdout.fileno(), 4096)
            if not chunk:
                self.fail("SX ended before %r; output: %r" % (text, seen))
            seen += chunk.decode("latin-1")
        return seen

    def run_changing(self, root, change):
        env = h.clean_environment({"C": root})
        proc = subprocess.Popen([PROGRAMS["sx"], "C:\\*.TXT", "/P"], stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env)
        try:
            seen = self.read_until(proc, t.head("A.TXT") + t.file_question(), "")
            change()
            proc.stdin.write(b"y")
            proc.stdin.flush()
            seen = self.read_until(proc, t.head("B.TXT") + t.file_question(), seen)
            proc.stdin.write(b"y")
            proc.stdin.close()
            rest = proc.stdout.read().decode("latin-1")
            code = proc.wait(timeout=20)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
            proc.stdout.close()
        return seen + rest, code

    def test_files_gone_or_replaced_by_a_link_are_reported_and_left(self):
        with h.temp_drive({"SECRET": b"outside"}) as outside:
            secret = os.path.join(outside, "SECRET")

            def deleted(a, held):
                os.remove(a)

            def replaced_by_a_link(a, held):
                os.remove(a)
                os.symlink(secret, a)

            def held_by_another_program(a, held):
                fcntl.flock(held, fcntl.LOCK_EX)

            for change in (deleted, replaced_by_a_link, held_by_another_program):
                with self.subTest(change.__name__), h.temp_drive({"A.TXT": b"a", "B.TXT": b"b"}) as root:
                    a = os.path.join(root, "A.TXT")
                    with open(a, "r+b") as held:
                        out, code = self.run_changing(root, lambda: change(a, held))
                    self.assertEqual(out, t.summary("*.TXT") + t.block(
                        "C:\\", t.asked("A.TXT", "Error opening file"), t.asked("B.TXT", t.WIPED)))
                    self.assertEqual(code, 1)
                    self.assertNotIn("B.TXT", os.listdir(root))
                    with open(secret, "rb") as f:
                        self.assertEqual(f.read(), b"outside")


class SignalTest(SxCase):
    def test_a_signal_during_a_wipe_ends_with_128_and_its_number(self):
        for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
            with self.subTest(signal=sig), h.temp_drive({"BIG.BIN": b"s" * (4 << 20)}) as root:
                reader, writer = os.pipe()
                os.write(writer, b"n")
                os.close(writer)
                proc = subprocess.Popen([PROGRAMS["sx"], "C:\\*.BIN", "/G", "/R100"], stdin=reader,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                        env=h.clean_environment({"C": root}))
                os.close(reader)
                seen = b""
                while b"big.bin" not in seen:
                    chunk = os.read(proc.stdout.fileno(), 4096)
                    self.assertTrue(chunk, seen)
                    seen += chunk
                proc.send_signal(sig)
                proc.stdout.read()
                self.assertEqual(proc.wait(timeout=30), 128 + sig)
                # Stopped in its passes: neither cut nor deleted.
                self.assertEqual(os.listdir(root), ["BIG.BIN"])
                proc.stdout.close()


class FullDiskTest(SxCase):
    # A small file system of its own, mounted in a private mount namespace so that no
    # privilege is needed: a file without its blocks (sparse) cannot be written over
    # there once the space runs out.
    SCRIPT = """set -e
mount -t tmpfs -o size=256k tmpfs "$1"
cd "$1"
truncate -s 1M BIG.TXT
printf small > A.TXT
set +e
DOSDRIVE_C="$1" "$2" 'C:\\*.TXT' < "$3"
echo "[code $?]"
ls
"""

    def test_a_write_that_runs_out_of_space_leaves_the_file(self):
        h.require_tool("unshare")
        with h.temp_drive() as mount_point, h.temp_drive({"KEYS": b"n"}) as work:
            env = h.clean_environment()
            probe = subprocess.run(["unshare", "-rm", "true"], env=env, stderr=subprocess.PIPE)
            if probe.returncode != 0:
                self.skipTest("no private mount namespace here: %s" % probe.stderr.decode())
            proc = subprocess.run(["unshare", "-rm", "sh", "-c", self.SCRIPT, "sh", mount_point,
                                   os.path.abspath(PROGRAMS["sx"]), os.path.join(work, "KEYS")],
                                  env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
            out = proc.stdout.decode("latin-1")
            self.assertEqual(out, t.summary("*.TXT") + t.confirmation("N") +
                             t.block("C:\\", t.head("A.TXT") + t.WIPED,
                                     t.head("BIG.TXT") + "Error writing file") +
                             "[code 1]\nBIG.TXT\n", proc.stderr)


if __name__ == "__main__":
    h.main()
