"""The utilities in Unix scripts: answers from a pipe written as text lines, an input that
runs out before a question is answered, and redirected output as UTF-8 text (DOS_TEXT=utf8).
Each run is the built program with its drives and a real pipe on standard input."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "harness"))
import dosharness as h  # noqa: E402

PROGRAMS = h.program_arguments(["nq", "rx", "sx", "kz"])
RAN_OUT = b"standard input ended before the question was answered\n"
SECRET = b"the erased secret " * 64


def title(name):
    return name.encode() + b", Quennet Issue, Copyright (C) the Quennet Suite project\r\n\r\n"


class Work(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="scripts-")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def image_with_erased_secret(self):
        """A floppy image whose free space holds the bytes of an erased file."""
        image = h.fat_image(os.path.join(self.dir, "a.img"), 360, 12,
                            files={"KEEP.TXT": b"keep", "GONE.TXT": SECRET})
        subprocess.run(["mdel", "-i", image, "::GONE.TXT"], check=True)
        with open(image, "rb") as f:
            self.assertIn(SECRET, f.read())
        return image

    def holds_secret(self, image):
        with open(image, "rb") as f:
            return SECRET in f.read()


class AnswerLines(Work):
    def test_a_line_feed_ends_the_answer_line_as_enter_does(self):
        # echo y | KZ A: /E answers as y and Enter typed at the keyboard: the same output,
        # the free space wiped, the volume clean.
        typed = None
        for keys in (b"y\r", b"y\n", b"y\r\n"):
            with self.subTest(keys=keys):
                image = self.image_with_erased_secret()
                r = h.run(PROGRAMS["kz"], ["A:", "/E"], drives={"A": image}, keys=keys)
                self.assertEqual((r.code, r.stderr), (0, title("KZ-Blankor")))
                self.assertIn(b"Proceed (Y/N) ? [N]\b\by\r\n", r.stdout)
                self.assertTrue(r.stdout.endswith(b"Done\r\n"), r.stdout[-80:])
                typed = typed or r.stdout
                self.assertEqual(r.stdout, typed)
                self.assertFalse(self.holds_secret(image))
                self.assertEqual(h.fsck(image)[0], 0)

    def test_one_answer_a_line_answers_one_question_after_another(self):
        # printf 'y\nn\n' | SX A:\*.TXT /P: A.TXT wiped, B.TXT skipped, as "yn" gives.
        # (A CR where one key is read stays a key, as on DOS.)
        shown = None
        for keys in (b"yn", b"y\nn\n"):
            with self.subTest(keys=keys), h.temp_drive({"A.TXT": b"a", "B.TXT": b"b"}) as root:
                r = h.run(PROGRAMS["sx"], ["C:\\*.TXT", "/P"], drives={"C": root}, keys=keys)
                self.assertEqual((r.code, r.stderr), (0, title("SX-Scrubix")))
                self.assertIn(b"Skipped...", r.stdout)
                shown = shown or r.stdout
                self.assertEqual(r.stdout, shown)
                self.assertEqual(sorted(os.listdir(root)), ["B.TXT"])

    def test_the_comment_editor_takes_a_line_of_text(self):
        for keys in (b"hello\r", b"hello\n", b"hello\r\n"):
            with self.subTest(keys=keys), h.temp_drive({"A.TXT": b"a"}) as root:
                r = h.run(PROGRAMS["nq"], ["C:\\A.TXT", "/E", "/N"], drives={"C": root}, keys=keys)
                self.assertEqual(r.code, 0, r)
                self.assertTrue(r.stdout.endswith(b"  1 comment added\r\n"), r.stdout[-60:])
                listing = h.run(PROGRAMS["nq"], ["C:\\A.TXT"], drives={"C": root})
                self.assertIn(b"  hello\r\n", listing.stdout)

    def test_a_second_line_feed_is_a_key_of_its_own(self):
        # Only the LF of the answer's own line end is passed over: an empty line after it
        # is a key (Ctrl-J), neither Y nor N, and the question is asked again.
        with h.temp_drive({"A.TXT": b"a"}) as root:
            r = h.run(PROGRAMS["sx"], ["C:\\A.TXT"], drives={"C": root}, keys=b"x\n\ny\n")
            self.assertEqual(r.code, 0, r)
            self.assertEqual(r.stdout.count(b"Do you wish to Wipe this file (Y/N) ? "), 3)
            self.assertEqual(os.listdir(root), [])


class InputThatRunsOut(Work):
    def test_a_question_left_unanswered_ends_the_run_with_1(self):
        # The same output as Ctrl-C typed at the question, the disk or file untouched, and
        # exit code 1 after one line on standard error.
        cases = [  # program, arguments, files, keys
            ("sx", ["C:\\SECRET.TXT"], b""),
            ("sx", ["C:\\*.TXT", "/P"], b"n\n"),
            ("kz", ["A:", "/E"], b""),
            ("kz", ["A:", "/E"], b"y"),
            ("rx", ["A:\\*.*"], b""),
            ("rx", ["A:\\*.*"], b"y\n"),
            ("nq", ["C:\\*.*", "/D"], b""),
        ]
        for program, args, keys in cases:
            with self.subTest(program=program, keys=keys), \
                    h.temp_drive({"SECRET.TXT": b"s", "OTHER.TXT": b"o"}) as root:
                image = self.image_with_erased_secret()
                if program == "nq":
                    self.assertEqual(h.run(PROGRAMS["nq"], ["C:\\SECRET.TXT", "kept"],
                                           drives={"C": root}).code, 0)
                before = sorted(os.listdir(root))
                r = h.run(PROGRAMS[program], args, drives={"A": image, "C": root}, keys=keys)
                self.assertEqual(r.code, 1, r)
                self.assertTrue(r.stderr.endswith(b"\r\n\r\n" + RAN_OUT), r.stderr)
                self.assertEqual(r.stderr.count(RAN_OUT), 1)
                self.assertEqual(sorted(os.listdir(root)), before)
                self.assertTrue(self.holds_secret(image))

    def test_an_answer_typed_keeps_the_exit_code(self):
        # Esc, N or an extended key at a question is the user's choice: code 0, no line.
        cases = [
            ("kz", ["A:", "/E"], b"\x1b\r"),
            ("kz", ["A:", "/E"], b"n\n"),
            ("sx", ["C:\\*.TXT"], b"\x00\x3b"),
            ("rx", ["A:\\*.*"], b"n"),
        ]
        for program, args, keys in cases:
            with self.subTest(program=program, keys=keys), h.temp_drive({"SECRET.TXT": b"s"}) as root:
                image = self.image_with_erased_secret()
                r = h.run(PROGRAMS[program], args, drives={"A": image, "C": root}, keys=keys)
                self.assertEqual(r.code, 0, r)
                self.assertNotIn(RAN_OUT, r.stderr)
                self.assertTrue(os.path.exists(os.path.join(root, "SECRET.TXT")))

    def test_ctrl_c_typed_at_a_question_in_a_terminal_keeps_the_exit_code(self):
        with h.temp_drive({"SECRET.TXT": b"s"}) as root:
            env = h.clean_environment({"C": root})
            with h.Tmux([PROGRAMS["sx"], "C:\\SECRET.TXT"], env=env) as t:
                t.wait_for("(Y/N) ?")
                t.send("C-c")
                pane = t.wait_for("[exit ")
            self.assertIn("[exit 0]", pane)
            self.assertNotIn("standard input ended", pane)
            self.assertTrue(os.path.exists(os.path.join(root, "SECRET.TXT")))


class TextForPipelines(Work):
    def test_dos_text_utf8_gives_plain_text(self):
        image = h.fat_image(os.path.join(self.dir, "a.img"), 360, 12, files={"A.TXT": b"a"})
        root = {"A": image}
        with self.subTest("a listing with a comment"):
            # A comment typed in UTF-8 is stored in code page 437 (82h for e acute).
            self.assertEqual(h.run(PROGRAMS["nq"], ["A:\\A.TXT", "café crème"], drives=root).code, 0)
            dos = h.run(PROGRAMS["nq"], ["A:\\A.TXT"], drives=root)
            text = h.run(PROGRAMS["nq"], ["A:\\A.TXT"], drives=root, env={"DOS_TEXT": "utf8"})
            self.assertIn(b"  caf\x82 cr\x8ame\r\n", dos.stdout)
            self.assertEqual((text.code, dos.code), (0, 0))
            # Code page 437 as Unicode, CR LF as LF, the console's " \b" resolved.
            expected = dos.stdout.replace(b"\r\n", b"\n").decode("cp437").encode("utf-8")
            self.assertEqual(text.stdout, expected.replace(b" \b", b""))
            self.assertIn("  café crème\n".encode(), text.stdout)
            self.assertNotIn(b"\r", text.stdout)
            self.assertNotIn(b"\b", text.stdout)
            self.assertEqual(text.stderr, b"NQ-Notelo, Quennet Issue, Copyright (C) the Quennet Suite project\n\n")

    def test_lines_written_over_show_as_a_terminal_shows_them(self):
        # The answer written over its default, the progress counting in place, the bell.
        image = self.image_with_erased_secret()
        r = h.run(PROGRAMS["kz"], ["A:", "/E"], drives={"A": image}, keys=b"y\n", env={"DOS_TEXT": "utf8"})
        self.assertEqual(r.code, 0)
        lines = r.stdout.decode("utf-8").split("\n")
        self.assertIn("Proceed (Y/N) ? [y]", lines)
        self.assertEqual(lines[-2].rstrip(), "Done")
        self.assertEqual(lines[-1], "")
        for byte in (b"\r", b"\b", b"\x07"):
            self.assertNotIn(byte, r.stdout)

    def test_without_the_setting_and_with_an_unknown_one_the_bytes_stay(self):
        # (An image drive: a host directory's free space may change between the runs.)
        image = h.fat_image(os.path.join(self.dir, "a.img"), 360, 12, files={"A.TXT": b"a"})
        plain = h.run(PROGRAMS["nq"], ["A:\\A.TXT"], drives={"A": image})
        other = h.run(PROGRAMS["nq"], ["A:\\A.TXT"], drives={"A": image}, env={"DOS_TEXT": "latin1"})
        self.assertIn(b"\r\n", plain.stdout)
        self.assertEqual(other.stdout, plain.stdout)
        self.assertTrue(other.stderr.startswith(b"DOS_TEXT: unknown setting"), other.stderr)
        self.assertEqual(other.stderr.count(b"\n"), 3)


if __name__ == "__main__":
    h.main()
