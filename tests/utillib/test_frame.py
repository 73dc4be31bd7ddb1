"""The frame of the four utilities, run as a user runs them: the title line on standard
error, the usage text for a lone ? and /HELP, the Unix --help and --version, and the
refusal of a command tail longer than DOS allows."""

import os
import re
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
import dosharness as h  # noqa: E402

PROGRAMS = h.program_arguments(["nq", "rx", "sx", "kz"])

TITLE_END = b"Quennet Issue, Copyright (C) the Quennet Suite project\r\n\r\n"

PROGRAM_TEXT = {
    "nq": b"NQ-Notelo, ",
    "rx": b"RX-Revivex, ",
    "sx": b"SX-Scrubix, ",
    "kz": b"KZ-Blankor, ",
}

USAGE = {
    "nq": [
        "  NQ [filespec] [comment] [switches]",
        "",
        "  Switches",
        "    /C     List only files that have comments attached",
        "    /D     Delete filename comment",
        "    /E     Edit or add a comment, in full-screen mode",
        "    /L     Long format, displays all of long comments",
        "    /N     Not 100% IBM-compatible (if needed with /E)",
        "    /P     Enter Pause mode; press any key to continue",
        "    /PACK  Compress the NOTELO.NQ file (optional)",
        "    /S     Include subdirectories in listing",
    ],
    "rx": [
        "    RX [filespec] [/A]",
        "",
        "Switch",
        "    /A  Run in automatic (non-interactive) mode",
    ],
    "sx": [
        "    SCRUBIX  filespec [switches]",
        "",
        "Switches",
        "    /G    Follow certain government rules for wiping",
        "    /LOG  Format output for LOGing to printer or file",
        "    /N    Non-wiping mode; erase but do not wipe",
        "    /P    Pause for wiping or deleting each file",
        "    /Rn   Repeat the wiping n times; default n=1",
        "    /S    Wipe or delete files in subdirectories also",
        "    /Vn   Wipe Value; default n=0",
    ],
    "kz": [
        "    BLANKOR d: [switches]",
        "",
        "Switches",
        "    /E    Wipe all Erased and unused data space only",
        "    /G    Follow certain government rules for wiping",
        "    /LOG  Format output for LOGing to file or printer",
        "    /Rn   Repeat wiping n times; default n=1",
        "    /Vn   Wipe value; default n=0",
    ],
}


def usage_bytes(name):
    return b"".join(line.encode("ascii") + b"\r\n" for line in USAGE[name])


class FrameTest(unittest.TestCase):
    def setUp(self):
        self.drive = h.temp_drive({"KEEP.TXT": b"keep"})
        self.root = self.drive.__enter__()

    def tearDown(self):
        self.drive.__exit__(None, None, None)

    def run_program(self, name, args, **kw):
        return h.run(PROGRAMS[name], args, drives={"C": self.root}, **kw)

    def test_usage_for_a_lone_question_mark_or_help_switch(self):
        for name in PROGRAMS:
            for args in (["?"], ["/HELP"], ["/help"], ["x", "/Help"]):
                with self.subTest(program=name, args=args):
                    r = self.run_program(name, args)
                    self.assertEqual(r.stderr, PROGRAM_TEXT[name] + TITLE_END)
                    self.assertEqual(r.stdout, usage_bytes(name))
                    self.assertEqual(r.code, 0)

    def test_unix_help_adds_the_host_notes(self):
        for name in PROGRAMS:
            with self.subTest(program=name):
                r = self.run_program(name, ["--help"])
                self.assertEqual(r.code, 0)
                self.assertEqual(r.stderr, PROGRAM_TEXT[name] + TITLE_END)
                self.assertTrue(r.stdout.startswith(usage_bytes(name) + b"\r\nOn this host:\r\n"), r.stdout)
                for word in (b"DOSDRIVE_A", b"DOSDRIVE ", b"_BAD", b"#N", b"dosdrives 'C:\\'", b"130"):
                    self.assertIn(word, r.stdout)

    def test_unix_help_ends_with_the_programs_own_examples(self):
        for name in PROGRAMS:
            with self.subTest(program=name):
                r = self.run_program(name, ["--help"])
                lines = r.stdout.decode("ascii").split("\r\n")
                self.assertIn("Examples:", lines)
                examples = lines[lines.index("Examples:") + 1:]
                # The commands of the examples, with or without a drive setting before them.
                commands = [m.group(1) for m in (re.match(r"^  (?:DOSDRIVE_[A-Z]=\S+ )?(NQ|RX|SX|KZ) ", line)
                                                 for line in examples) if m]
                self.assertGreaterEqual(len(commands), 2, examples)
                self.assertEqual(set(commands), {name.upper()})
                # DOS paths are quoted for the shell in every example.
                for line in examples:
                    if "\\" in line and line.startswith("  " ) and re.search(r"(NQ|RX|SX|KZ) ", line):
                        self.assertRegex(line, r"'[A-Z]:\\[^']*'", line)
                # The name the program calls itself in its messages is explained.
                title = PROGRAM_TEXT[name].decode().split("-")[1].rstrip(", ")
                self.assertIn("calls itself " + title, " ".join(" ".join(examples).split()))

    def test_unix_version(self):
        names = {"nq": b"NQ-Notelo", "rx": b"RX-Revivex", "sx": b"SX-Scrubix", "kz": b"KZ-Blankor"}
        for name in PROGRAMS:
            with self.subTest(program=name):
                r = self.run_program(name, ["--version"])
                self.assertEqual(r.code, 0)
                self.assertEqual(r.stdout, names[name] + b", Quennet Issue, version 1.0\r\n")

    def test_a_tail_longer_than_dos_allows_is_refused(self):
        # "C:\" and 124 characters make a tail of 127: one too many.
        long_spec = "C:\\" + "A" * 124
        for name in PROGRAMS:
            with self.subTest(program=name):
                r = self.run_program(name, [long_spec])
                self.assertEqual(r.code, 1)
                self.assertEqual(r.stdout, b"")
                self.assertEqual(r.stderr, b"Command line too long\r\n")
                # Nothing was touched.
                self.assertEqual(sorted(os.listdir(self.root)), ["KEEP.TXT"])

    def test_help_words_among_others_are_dos_words(self):
        # With a second word, --help is no Unix request: the program's own rules apply,
        # and /HELP among them still asks for the usage text.
        for name in PROGRAMS:
            with self.subTest(program=name):
                r = self.run_program(name, ["--help", "/HELP"])
                self.assertEqual(r.code, 0)
                self.assertEqual(r.stdout, usage_bytes(name))


if __name__ == "__main__":
    h.main()
