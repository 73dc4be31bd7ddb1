"""Every mutable variable the production code keeps at file scope (or static in a function)
is named in the README of its folder, with the reason it is there: the list the object files
of the build give (tools/mutable_statics.sh) against the READMEs.  A variable added without a
word in its README fails here."""

import os
import re
import subprocess
import sys
import unittest

sys.path.insert(0, __file__.rsplit("/", 2)[0] + "/harness")
import dosharness as h  # noqa: E402

PROGRAMS = h.program_arguments(["build", "source"])


def nearest_readme(source, path):
    folder = os.path.dirname(path)
    while folder:
        readme = os.path.join(source, folder, "README.md")
        if os.path.exists(readme):
            return readme
        folder = os.path.dirname(folder)
    return None


class FileStateListed(unittest.TestCase):
    def test_every_variable_at_file_scope_is_in_its_folders_readme(self):
        source = PROGRAMS["source"]
        listing = subprocess.run(["sh", os.path.join(source, "tools", "mutable_statics.sh"), PROGRAMS["build"]],
                                 check=True, stdout=subprocess.PIPE).stdout.decode()
        entries = [line.split(": ", 1) for line in listing.splitlines() if ": " in line]
        # What a sanitizer or the compiler adds is no variable of ours.
        entries = [(f, n) for f, n in entries if not n.startswith("_") and "asan" not in n]
        self.assertGreater(len(entries), 0, listing)
        unlisted = []
        for path, name in entries:
            # clang names an object of a type with a tagged ABI "name[abi:cxx11]".
            short = re.sub(r"\[abi:[^]]*\]", "", name).rsplit("::", 1)[-1]
            readme = nearest_readme(source, path)
            text = open(readme, encoding="utf-8").read() if readme else ""
            if not re.search(r"`[^`\n]*\b" + re.escape(short) + r"\b[^`\n]*`", text):
                unlisted.append(f"{path}: {name} (not in {readme})")
        self.assertEqual(unlisted, [])


if __name__ == "__main__":
    h.main()
