"""Running NQ in the tests: its path from the command line, runs on one directory
drive, and the pieces of its output."""

import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "harness"))
import dosharness as h  # noqa: E402

PROGRAMS = h.program_arguments(["nq"])
NQ = PROGRAMS["nq"]

# What NQ writes first unless /N: a blank and a backspace, before it reads the
# attribute under the cursor.
START = b" \x08"

SUMMARY_FOUND = re.compile(rb"( *[0-9,]+) files? found( *[0-9,]{1,13}| [0-9,]{13,}) bytes free\r\n$")


def run_with_keys(args, keys=b"", drives=None, bad=None, merge=False, timeout=30):
    """NQ with the DOS key stream `keys` on standard input, read from a file: all of it is
    there from the start, as type-ahead is (on a pipe the keys could come later than the
    program looks for them)."""
    env = h.clean_environment(drives, bad=bad)
    with tempfile.TemporaryFile() as key_file:
        key_file.write(keys)
        key_file.seek(0)
        proc = subprocess.run([NQ] + [str(a) for a in args], stdin=key_file, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT if merge else subprocess.PIPE, env=env,
                              timeout=timeout)
    return h.Result(proc.returncode, proc.stdout, proc.stderr or b"")


def nq(root, *args, keys=b"", **kw):
    """NQ with C: on `root` (the current drive), the key stream `keys` on standard input."""
    return run_with_keys(list(args), keys, drives={"C": root}, **kw)


def split_found_summary(test, out):
    """Checks the closing line of a listing and gives (the output before it, the count
    text); the free-space figure of a host directory is the host's, so only its form and
    field are checked."""
    match = SUMMARY_FOUND.search(out)
    test.assertIsNotNone(match, out)
    # A figure of the field's 13 characters or more is written whole after a blank.
    test.assertEqual(len(match.group(2)), max(13, len(match.group(2).strip()) + 1), out)
    free = int(match.group(2).replace(b",", b"").strip() or b"0")
    test.assertEqual(free % 32768, 0, "free space is whole 32 KB clusters")
    return out[:match.start()], match.group(1)


def heading(path, first=False):
    """The heading of a directory's block of a listing."""
    return (b"" if first else b"\r\n") + b" Directory of " + path + b"\r\n\r\n"


def mtime(year, month, day, hour=0, minute=0, second=0):
    import time
    return time.mktime((year, month, day, hour, minute, second, 0, 0, -1))
