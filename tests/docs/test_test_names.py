"""The names ctest lists for the project's tests are short, stable and readable: printable
ASCII without blanks, at most 100 characters, and none of them the bytes of a test case
(GoogleTest names a parameterised case it cannot print by its bytes, "112-byte object <80-01
F9-BB ...>", which hold pointers and change from run to run)."""

import re
import subprocess
import sys
import unittest

sys.path.insert(0, __file__.rsplit("/", 2)[0] + "/harness")
import dosharness as h  # noqa: E402

PROGRAMS = h.program_arguments(["build"])
LONGEST = 100


class TestNames(unittest.TestCase):
    def test_every_name_is_short_and_readable(self):
        listing = subprocess.run(["ctest", "--test-dir", PROGRAMS["build"], "-N"], check=True,
                                 stdout=subprocess.PIPE).stdout.decode("latin-1")
        names = re.findall(r"^\s*Test\s+#\d+: (.*)$", listing, re.M)
        self.assertGreater(len(names), 0, listing)
        self.assertEqual([n for n in names if "byte object" in n], [])
        self.assertEqual([n for n in names if len(n) > LONGEST], [])
        self.assertEqual([n for n in names if not re.fullmatch(r"[!-~]+", n)], [])
        self.assertEqual(len(set(names)), len(names))


if __name__ == "__main__":
    h.main()
