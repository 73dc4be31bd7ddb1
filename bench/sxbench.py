"""What the SX benchmarks share: a 256 MB file on a directory drive, made afresh (written
out to the device) before every timed run, and the best time of several runs."""

import os
import subprocess
import sys
import time

FILE_BYTES = 256 * 1024 * 1024
NAME = "BIG.DAT"


def sx_program(bench):
    build = os.environ.get("BENCH_BUILD", "build")
    sx = os.path.join(build, "bin", "SX")
    if not os.access(sx, os.X_OK):
        sys.exit("%s: %s is not built" % (bench, sx))
    return sx


def make_file(root):
    """The file, written in full (no holes) and synced, so every run starts alike."""
    path = os.path.join(root, NAME)
    chunk = b"\x5a" * (1024 * 1024)
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    try:
        for _ in range(FILE_BYTES // len(chunk)):
            os.write(fd, chunk)
        os.fsync(fd)
    finally:
        os.close(fd)
    return path


def timed(bench, command, root, stdin=b"", env=None, check=None):
    """One run on a fresh file: its time; `check` (a function of the output and the
    path) says whether it did its work."""
    path = make_file(root)
    start = time.perf_counter()
    proc = subprocess.run(command(path), input=stdin, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, env=env)
    elapsed = time.perf_counter() - start
    if proc.returncode != 0:
        sys.exit("%s: %s failed with %d" % (bench, command(path)[0], proc.returncode))
    if check and not check(proc.stdout, path):
        sys.exit("%s: %s did not do its work" % (bench, command(path)[0]))
    return elapsed


def best(rounds, run):
    return min(run() for _ in range(rounds))


def sx_env(root):
    env = {k: v for k, v in os.environ.items() if not k.startswith(("DOSDRIVE", "PC_"))}
    env["DOSDRIVE_C"] = root
    return env


def sx_wiped(out, path):
    """SX reported the file wiped and deleted, and it is gone."""
    return b"Deleted." in out and b"Error" not in out and not os.path.exists(path)
