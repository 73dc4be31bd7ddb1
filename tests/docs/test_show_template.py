"""The show template of the README (and of showc's manual page, which must be
the same text) compiles as it stands and plays as the text around it says:
a key goes on, Esc ends the show, going on from the last slide ends it."""

import os
import re
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "harness"))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "player"))
import dosharness as h  # noqa: E402
import pclog  # noqa: E402

PROGRAMS = h.program_arguments(["source", "morvix", "showc"])


def readme_template():
    with open(os.path.join(PROGRAMS["source"], "README.md"), encoding="utf-8") as f:
        text = f.read()
    block = re.search(r"<!-- show template[^\n]*-->\n(.*?)<!-- end of the show template -->", text, re.S)
    return "".join(line[4:] + "\n" for line in block.group(1).splitlines())


def manual_template():
    with open(os.path.join(PROGRAMS["source"], "man", "showc.1"), encoding="utf-8") as f:
        text = f.read()
    block = re.search(r"\.SS A minimal show\n\.RS\n\.EX\n(.*?)\.EE\n", text, re.S)
    return block.group(1).replace("\\-", "-")


class Template(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory(prefix="template-")
        self.addCleanup(self.dir.cleanup)

    def test_the_readme_and_the_manual_show_the_same_template(self):
        self.assertEqual(manual_template(), readme_template())

    def test_it_compiles_and_plays_as_described(self):
        source = os.path.join(self.dir.name, "hello.txt")
        with open(source, "w", encoding="utf-8") as f:
            f.write(readme_template())
        subprocess.run([PROGRAMS["showc"], "compile", source, os.path.join(self.dir.name, "HELLO.PVX")],
                       check=True)
        cases = [
            (["30 Esc"], ["Hello"], 30),
            (["30 a", "60 Esc"], ["Hello", "World"], 60),
            (["30 PgDn", "60 Space"], ["Hello", "World"], 60),  # on from the last slide: the end
        ]
        for keys, slides, end in cases:
            with self.subTest(keys=keys):
                r, log = h.run_virtual(PROGRAMS["morvix"], ["HELLO"], key_lines=keys, cwd=self.dir.name,
                                       idle_limit=100)
                record = pclog.Record(log)
                self.assertEqual(r.code, 0, r)
                self.assertEqual([frame.rows[0].rstrip() for frame in record.frames], slides)
                self.assertEqual(record.exit(), (end, "0"))


if __name__ == "__main__":
    h.main()
