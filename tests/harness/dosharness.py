"""Helpers for black-box tests of the suite's programs (Python standard library only).

Typical use in a test file registered with CTest:

    import sys, os
    sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "harness"))
    import dosharness as h

    PROGRAMS = h.program_arguments(["nq", "sx"])   # from --nq PATH --sx PATH on the command line

    class ListingTest(unittest.TestCase):
        def test_lists(self):
            with h.temp_drive({"README.TXT": b"hello"}) as root:
                r = h.run(PROGRAMS["nq"], ["C:\\*.*"], drives={"C": root})
                self.assertEqual(r.code, 0)

    if __name__ == "__main__":
        h.main()

What is here:
- run(): one run of a program with its drives (DOSDRIVE_*), a DOS key stream on standard
  input and a timeout; gives the stdout and stderr bytes and the exit code.
- keys() and EXTENDED: DOS key streams (a byte per key, 00h and the scan code for extended keys).
- temp_drive() / make_tree(): directory drives with files of fixed modification times.
- fat_image() and the mtools referees (mdir, mtype, mcopy_out, fsck): FAT images;
  mkfs_fat() for large and partitioned ones, fsck_counts() for fsck.fat's cluster counts.
- run_virtual(): a run on the headless machine (PC_SCREEN=virtual) with PC_KEYS and PC_LOG.
- Tmux: a program in a real terminal, with its pane captured as text.
"""

import argparse
import contextlib
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest

import runrecord

runrecord.install()  # with SUITE_RUN_RECORD set: every run recorded (see runrecord.py)

# 1 March 1987, 13:05:00 local time: the modification time files get unless told otherwise.
FIXED_TIME = time.mktime((1987, 3, 1, 13, 5, 0, 0, 0, -1))

# Scan codes of the extended keys, as DOS gives them after a 00h byte.
EXTENDED = {
    "F1": 0x3B, "F2": 0x3C, "F3": 0x3D, "F4": 0x3E, "F5": 0x3F,
    "F6": 0x40, "F7": 0x41, "F8": 0x42, "F9": 0x43, "F10": 0x44,
    "Home": 0x47, "Up": 0x48, "PgUp": 0x49, "Left": 0x4B, "Right": 0x4D,
    "End": 0x4F, "Down": 0x50, "PgDn": 0x51, "Ins": 0x52, "Del": 0x53,
    "Shift-Tab": 0x0F, "Ctrl-Left": 0x73, "Ctrl-Right": 0x74,
    "Ctrl-End": 0x75, "Ctrl-PgDn": 0x76, "Ctrl-Home": 0x77, "Ctrl-PgUp": 0x84,
}

# Plain keys by name.
PLAIN = {"Enter": b"\r", "Esc": b"\x1b", "Space": b" ", "Backspace": b"\x08",
         "Tab": b"\t", "Ctrl-C": b"\x03"}


def keys(*items):
    """A DOS key stream: each item is text (its bytes, latin-1), bytes, or a key name
    of EXTENDED or PLAIN written as ("F10",) or "<F10>"."""
    out = bytearray()
    for item in items:
        if isinstance(item, (bytes, bytearray)):
            out += item
        elif isinstance(item, tuple):
            out += _named_key(item[0])
        elif item.startswith("<") and item.endswith(">") and len(item) > 2:
            out += _named_key(item[1:-1])
        else:
            out += item.encode("latin-1")
    return bytes(out)


def _named_key(name):
    if name in PLAIN:
        return PLAIN[name]
    if name in EXTENDED:
        return bytes([0, EXTENDED[name]])
    raise ValueError("unknown key name: " + name)


class Result:
    """The outcome of one run."""

    def __init__(self, code, stdout, stderr):
        self.code = code
        self.stdout = stdout
        self.stderr = stderr

    @property
    def out(self):
        """Standard output as text (latin-1, every byte kept)."""
        return self.stdout.decode("latin-1")

    @property
    def err(self):
        return self.stderr.decode("latin-1")

    def __repr__(self):
        return "Result(code=%r, stdout=%r, stderr=%r)" % (self.code, self.stdout, self.stderr)


def clean_environment(drives=None, current=None, bad=None, extra=None):
    """The environment of a run: the host's, less every DOSDRIVE* and PC_* setting, plus
    the drives given ({"C": path}), the current drive letter, bad-sector lists
    ({"A": "12,100-120"}) and any extra settings."""
    env = {k: v for k, v in os.environ.items()
           if not k.startswith("DOSDRIVE") and not k.startswith("PC_")}
    env["PC_SOUND"] = "off"
    for letter, path in (drives or {}).items():
        env["DOSDRIVE_" + letter.upper()] = str(path)
    if current:
        env["DOSDRIVE"] = current
    for letter, sectors in (bad or {}).items():
        env["DOSDRIVE_%s_BAD" % letter.upper()] = sectors
    env.update(extra or {})
    return env


def run(program, args=(), drives=None, keys=b"", current=None, bad=None, env=None,
        timeout=30, cwd=None, merge=False):
    """Runs `program` with its host arguments `args`, the key stream `keys` on standard
    input (a pipe, so the DOS key stream rules apply) and a timeout in seconds. A run that
    does not end in time is killed and fails the test with TimeoutError. With `merge`
    standard error goes into the same pipe as standard output, in the order written, and
    Result.stderr is empty."""
    environment = clean_environment(drives, current, bad, env)
    runrecord.pending_keys.keys = keys
    with _key_stream(keys) as stdin:
        proc = subprocess.run([str(program)] + [str(a) for a in args], stdin=stdin,
                              stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT if merge else subprocess.PIPE,
                              env=environment, timeout=timeout, cwd=cwd)
    return Result(proc.returncode, proc.stdout, proc.stderr or b"")


@contextlib.contextmanager
def _key_stream(keys):
    """Standard input that holds every key before the program starts, so that a
    program testing for a key at once finds the keys typed ahead: a pipe filled
    and closed in advance, or a file when the keys do not fit a pipe's buffer."""
    if len(keys) < 60000:
        reader, writer = os.pipe()
        try:
            os.write(writer, keys)
        finally:
            os.close(writer)
        try:
            yield reader
        finally:
            os.close(reader)
    else:
        with tempfile.TemporaryFile() as f:
            f.write(keys)
            f.seek(0)
            yield f


def run_virtual(program, args=(), key_lines=(), drives=None, current=None, env=None,
                timeout=30, cwd=None, idle_limit=None, merge=False):
    """A run on the headless machine: `key_lines` are PC_KEYS lines ("TICK KEY").
    Gives (Result, log text)."""
    with tempfile.TemporaryDirectory(prefix="pcvirt-") as work:
        keys_path = os.path.join(work, "keys")
        log_path = os.path.join(work, "log")
        with open(keys_path, "w", encoding="utf-8") as f:
            for line in key_lines:
                f.write(line + "\n")
        extra = {"PC_SCREEN": "virtual", "PC_KEYS": keys_path, "PC_LOG": log_path}
        if idle_limit is not None:
            extra["PC_IDLE_LIMIT"] = str(idle_limit)
        extra.update(env or {})
        result = run(program, args, drives=drives, current=current, env=extra,
                     timeout=timeout, cwd=cwd, merge=merge)
        log = ""
        if os.path.exists(log_path):
            with open(log_path, encoding="utf-8", errors="replace") as f:
                log = f.read()
        return result, log


def make_tree(root, files, mtime=FIXED_TIME):
    """Creates files under `root`: {"DIR/NAME.TXT": b"data"}; a name ending in "/" is a
    directory; a value (data, mtime) gives its own modification time. Directories get
    `mtime` too, once their contents are written."""
    directories = set()
    for name, value in files.items():
        path = os.path.join(root, *name.rstrip("/").split("/"))
        if name.endswith("/"):
            os.makedirs(path, exist_ok=True)
            directories.add(path)
            continue
        data, stamp = value if isinstance(value, tuple) else (value, mtime)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        os.utime(path, (stamp, stamp))
        directories.add(os.path.dirname(path))
    for path in sorted(directories, key=len, reverse=True):
        if os.path.realpath(path) != os.path.realpath(root):
            os.utime(path, (mtime, mtime))


@contextlib.contextmanager
def temp_drive(files=None, mtime=FIXED_TIME):
    """A temporary directory to serve as a directory drive, filled by make_tree."""
    with tempfile.TemporaryDirectory(prefix="dosdrive-") as root:
        make_tree(root, files or {}, mtime)
        yield root


def require_tool(name):
    """The path of a host tool the test needs; a missing tool fails the test (the test
    script installs them)."""
    path = shutil.which(name)
    if path is None:
        raise AssertionError("%s is needed for this test and is not installed "
                             "(scripts/test installs it)" % name)
    return path


def loop_usable():
    """None when loop devices can be attached here, else the reason."""
    if os.geteuid() != 0:
        return "loop devices need root"
    if not os.path.exists("/dev/loop-control"):
        return "no /dev/loop-control here"
    if shutil.which("losetup") is None:
        return "losetup is not installed"
    return None


def seeded_data(size, seed):
    """`size` bytes that differ from file to file (seed) and from cluster to cluster."""
    out = bytearray()
    counter = 0
    while len(out) < size:
        out += ("%d:%d|" % (seed, counter)).encode()
        counter += 1
    return bytes(out[:size])


def _tool(args, check=True, input=None):
    require_tool(args[0])
    proc = subprocess.run(args, input=input, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          env=dict(os.environ, MTOOLS_SKIP_CHECK="1", MTOOLS_NO_VFAT="1"))
    if check and proc.returncode != 0:
        raise AssertionError("%s failed (%d): %s" % (" ".join(args), proc.returncode,
                                                      proc.stderr.decode("latin-1")))
    return proc


def fat_image(path, size_kb=1440, fat_bits=12, files=None, label=None, sectors_per_cluster=None,
              mtime=FIXED_TIME):
    """Makes a FAT image with mkfs.fat and copies `files` into it with mcopy (names in DOS
    form, "DIR/NAME.TXT"; a name ending in "/" makes a directory). Gives the path."""
    if os.path.exists(path):
        os.remove(path)
    args = ["mkfs.fat", "-C", "-F", str(fat_bits), "-i", "12345678"]
    if label:
        args += ["-n", label]
    if sectors_per_cluster:
        args += ["-s", str(sectors_per_cluster)]
    _tool(args + [str(path), str(size_kb)])
    with tempfile.TemporaryDirectory(prefix="fatfill-") as work:
        for name, value in (files or {}).items():
            target = "::/" + name.rstrip("/")
            if name.endswith("/"):
                _tool(["mmd", "-i", str(path), target])
                continue
            data, stamp = value if isinstance(value, tuple) else (value, mtime)
            source = os.path.join(work, "file")
            with open(source, "wb") as f:
                f.write(data)
            os.utime(source, (stamp, stamp))
            _tool(["mcopy", "-m", "-o", "-i", str(path), source, target])
    return str(path)


# The volumes people hold, as the large-volume tests make them with mkfs.fat (the large ones
# as sparse files): (what, KB, FAT bits, further mkfs.fat options).
LARGE_VOLUMES = [
    ("64 MB FAT16", 65536, 16, []),
    ("512 MB FAT16", 524288, 16, []),
    ("2 GB FAT16", 2096000, 16, []),
    ("64 MB FAT32", 65536, 32, []),
    ("8 GB FAT32", 8 << 20, 32, []),
    ("32 GB FAT32", 32 << 20, 32, []),
]


def mkfs_fat(path, size_kb, fat_bits, *options, offset=None):
    """mkfs.fat of a fresh image of `size_kb` KB (a sparse file), or of the space `offset`
    sectors into a disk image. Gives the path."""
    args = ["mkfs.fat", "-F", str(fat_bits), "-i", "12345678"] + list(options)
    if offset is None:
        if os.path.exists(path):
            os.remove(path)
        args.insert(1, "-C")
    else:
        args += ["-g", "1/1", "--offset", str(offset)]
    _tool(args + [str(path), str(size_kb)])
    return str(path)


def fsck_counts(volume, work=None):
    """fsck.fat -n of a volume: (exit code, report, clusters in use, clusters in all). A
    partition given as PATH@@OFFSET (as mtools takes it) is copied out into `work` first."""
    if "@@" in str(volume):
        path, offset = str(volume).split("@@")
        with open(path, "rb") as f:
            f.seek(int(offset))
            boot = f.read(512)
            sectors = struct.unpack_from("<H", boot, 19)[0] or struct.unpack_from("<I", boot, 32)[0]
            f.seek(int(offset))
            volume = os.path.join(work, "partition.img")
            with open(volume, "wb") as out:
                out.write(f.read(sectors * struct.unpack_from("<H", boot, 11)[0]))
    code, report = fsck(volume)
    used, total = report.strip().splitlines()[-1].rsplit(" ", 2)[-2].split("/")
    return code, report, int(used), int(total)


def mdir(image, directory="/"):
    """mdir -b of a directory of the image: the paths it holds, one a line."""
    out = _tool(["mdir", "-b", "-i", str(image), "::" + directory], check=False).stdout
    return [line for line in out.decode("latin-1").splitlines() if line.strip()]


def mtype(image, name):
    """The bytes of a file of the image (mcopy to standard output)."""
    return _tool(["mcopy", "-n", "-i", str(image), "::/" + name, "-"]).stdout


def fsck(image):
    """fsck.fat -n of the image: (exit code, output). Code 0 means the volume is consistent."""
    proc = _tool(["fsck.fat", "-n", str(image)], check=False)
    return proc.returncode, (proc.stdout + proc.stderr).decode("latin-1")


class Tmux:
    """A program in a real terminal (a detached tmux session of the given size).

        with h.Tmux([program, "C:\\"], env=h.clean_environment({"C": root})) as t:
            t.wait_for("Switches")
            t.send("Enter")
            text = t.capture()
    """

    def __init__(self, command, env=None, width=80, height=25, cwd=None):
        require_tool("tmux")
        self.name = "dostest-%d-%d" % (os.getpid(), id(self))
        self.socket = os.path.join(tempfile.gettempdir(), "tmux-" + self.name)
        self.command = command
        self.env = env or clean_environment()
        self.width = width
        self.height = height
        self.cwd = cwd

    def _tmux(self, *args, check=True):
        proc = subprocess.run(["tmux", "-S", self.socket] + list(args), stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, env=self.env, cwd=self.cwd)
        if check and proc.returncode != 0:
            raise AssertionError("tmux %s failed: %s" % (args[0], proc.stderr.decode()))
        return proc

    def __enter__(self):
        import shlex
        line = " ".join(shlex.quote(str(part)) for part in self.command)
        # The pane stays after the program ends so that its last screen can be read.
        self._tmux("-f", "/dev/null", "new-session", "-d", "-s", self.name, "-x", str(self.width),
                   "-y", str(self.height), line + "; echo \"[exit $?]\"; sleep 600")
        return self

    def __exit__(self, *exc):
        self._tmux("kill-server", check=False)
        with contextlib.suppress(OSError):
            os.remove(self.socket)

    def send(self, *keys_):
        """tmux key names ("Enter", "Escape", "F10", "C-c") or literal text with ("-l", text)."""
        self._tmux("send-keys", "-t", self.name, *keys_)

    def type(self, text):
        self._tmux("send-keys", "-t", self.name, "-l", text)

    def capture(self):
        """The pane's text, one line per row, trailing blanks removed."""
        out = self._tmux("capture-pane", "-p", "-t", self.name).stdout.decode("utf-8", "replace")
        return "\n".join(line.rstrip() for line in out.split("\n"))

    def wait_for(self, text, timeout=20):
        """Waits until `text` shows in the pane (polling a few times a second); gives the
        pane, or fails the test with what the pane showed."""
        deadline = time.monotonic() + timeout
        while True:
            pane = self.capture()
            if text in pane:
                return pane
            if time.monotonic() > deadline:
                raise AssertionError("%r did not show within %ss; the pane:\n%s" % (text, timeout, pane))
            time.sleep(0.1)


def program_arguments(names):
    """Reads --NAME PATH for each name from the command line (leaving the rest to
    unittest) and gives {name: path}."""
    parser = argparse.ArgumentParser(add_help=False)
    for name in names:
        parser.add_argument("--" + name, required=True)
    known, rest = parser.parse_known_args()
    sys.argv = [sys.argv[0]] + rest
    return {name: getattr(known, name.replace("-", "_")) for name in names}


def main():
    """unittest's main, verbose, for CTest's --output-on-failure."""
    unittest.main(verbosity=2)
