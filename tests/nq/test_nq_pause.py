"""Pause mode of listings (/P, /TV) and keys pressed during a listing.

From a file on standard input the DOS key stream is all there at once: the check after each entry takes the
next key as a key pressed during the listing, and the end of the input reads as Ctrl-C.
The headless machine gives each key only when the program waits for one, which is how a
keyboard is used at a pause; the cases that need that run there."""

import unittest

from nqrun import NQ, START, h, heading, nq

PROMPT = b"Program paused; press any key to continue..."
PAUSE = PROMPT + b"\r" + b" " * 45 + b"\r"
FILES = {"F%02d.TXT" % i: b"x" for i in range(1, 61)}
SUMMARY = b"\r\n 60 files found"
RAN_OUT = b"standard input ended before the question was answered\n"


def entry(n):
    return b"f%02d      txt          1   3-01-87   1:05p\r\n" % n


def expected(pauses_after, last):
    """The output, standard error merged in, with a pause after each entry number given."""
    out = START + heading(b"C:\\", True)
    for n in range(1, last + 1):
        out += entry(n)
        if n in pauses_after:
            out += PAUSE
    return out


class PauseTest(unittest.TestCase):
    def check(self, result, pauses_after, last, ran_out=False):
        title_end = result.stdout.index(b"\r\n\r\n") + 4
        self.assertTrue(result.stdout.startswith(b"NQ-Notelo, "))
        out = result.stdout[title_end:]
        # A pause whose key the input no longer holds was answered by nobody: the
        # listing stops as at Ctrl-C, and the run ends with 1 after a line that says so.
        self.assertEqual(result.code, 1 if ran_out else 0)
        if ran_out:
            self.assertTrue(out.endswith(RAN_OUT), out[-80:])
            out = out[:-len(RAN_OUT)]
        if last == 60:
            self.assertEqual(out[:out.index(SUMMARY)], expected(pauses_after, last))
        else:
            self.assertEqual(out, expected(pauses_after, last))

    def test_keys_typed_ahead(self):
        cases = [  # (switches, keys, entries followed by a pause, the last entry listed, input ran out)
            (["/P"], b"", [19], 19, True),             # two title and two heading lines come first
            (["/P", "/TV"], b"", [17], 17, True),
            (["/P"], b"xy", [1, 24], 24, True),        # a pause from a key starts the count again
            ([], b"ax", [1], 60, False),               # a key pauses; any key goes on
            ([], b"a ", [1, 24], 24, True),            # Space goes on paging after 23 lines
            ([], b"a\r", [1, 2], 2, True),             # Enter pauses again at the next entry
            ([], b"\x1b", [], 1, False),               # Esc or F10 during the listing ends it
            ([], b"\x00\x44", [], 1, False),
            (["/P"], b"\x1b", [], 1, False),
            ([], b"a\x1b", [1], 1, False),             # Esc, Ctrl-C or F10 at a pause ends it
            ([], b"a\x03", [1], 1, False),
            ([], b"a\x00\x44", [1], 1, False),
            ([], b"a\x00\x3b", [1], 60, False),        # another extended key goes on
            ([], b"a\r\n\r\n", [1, 2], 2, True),      # a Unix line end is one Enter, as "a\r\r"
        ]
        with h.temp_drive(FILES) as root:
            for args, keys, pauses, last, ran_out in cases:
                with self.subTest(args=args, keys=keys):
                    self.check(nq(root, "F??.TXT", *args, keys=keys, merge=True), pauses, last, ran_out)

    def test_keys_at_the_pauses(self):
        cases = [  # (switches, PC_KEYS lines, entries followed by a pause)
            (["/P"], ["5 x", "10 x"], [19, 42]),
            (["/P", "/TV"], ["5 x", "10 x", "15 x"], [17, 38, 59]),
            # A key already waiting when a pause came at the last line is used up by
            # the check after the entry, without a second pause.
            (["/P"], ["5 x", "5 a", "10 x"], [19, 42]),
        ]
        with h.temp_drive(FILES) as root:
            for args, key_lines, pauses in cases:
                with self.subTest(args=args, keys=key_lines):
                    result, _ = h.run_virtual(NQ, ["F??.TXT"] + args, key_lines, drives={"C": root},
                                              merge=True)
                    self.check(result, pauses, 60)

    def test_no_pauses_when_changing_comments(self):
        with h.temp_drive(FILES) as root:
            r = nq(root, "F??.TXT", "/P", "/D", keys=b"y", merge=True)
            self.assertNotIn(PROMPT, r.stdout)
            self.assertEqual(r.code, 0)


if __name__ == "__main__":
    h.main()
