"""A record of every program a test process runs, for comparing two builds run for run.

With SUITE_RUN_RECORD set to a folder, dosharness installs this hook when it is imported:
each process started through subprocess (tmux and the browser left out: what they show
depends on timing) appends one JSON line to a file of that folder named for the test script
and its arguments. A line holds the command, the drive and machine settings, the keys given
on standard input, the exit code, standard output and error, the headless machine's log and,
for each drive, a digest of what it holds after the run: a directory drive's names and
contents, an image's bytes with the times of its directory entries left out (they are the
host's clock). Host paths of the build and of temporary folders are written in one form, so
that the records of two checkouts compare equal when the programs behaved the same:

    SUITE_RUN_RECORD=/tmp/rec-a ctest --test-dir build-a
    SUITE_RUN_RECORD=/tmp/rec-b ctest --test-dir build-b
    diff -r /tmp/rec-a /tmp/rec-b

Nothing here changes what a run does or gives back to its test.
"""

import hashlib
import json
import os
import re
import struct
import subprocess
import sys
import threading

# What a run started by dosharness.run has on standard input (a pipe filled in advance).
pending_keys = threading.local()

_LEFT_OUT = {"tmux", "chromium", "chromedriver", "sleep", "pgrep", "ps"}
_SMALL_IMAGE = 64 << 20
_folder = None
_record_file = None
_roots = []
_argv = []


def _normal_bytes(data):
    for root in _roots:
        data = data.replace(root.encode(), b"ROOT")
    # A temporary path: its folders, and a last name that tempfile made up.
    data = re.sub(rb"/tmp/(?:[^/\s'\":]+/)*", b"/tmp/T/", data)
    data = re.sub(rb"/tmp/T/(?:tmp|[A-Za-z][A-Za-z-]*-)[a-z0-9_]{8}\b", b"/tmp/T/R", data)
    data = re.sub(rb"/dev/loop\d+", b"/dev/loopN", data)
    data = re.sub(rb"/dev/pts/\d+", b"/dev/pts/N", data)
    return data


def _normal(value):
    if isinstance(value, bytes):
        return _normal_bytes(value).decode("latin-1")
    return _normal_bytes(str(value).encode("utf-8", "surrogateescape")).decode("latin-1")


def _tree_digest(root):
    digest = hashlib.sha256()
    for directory, folders, files in os.walk(root):
        folders.sort()
        for name in sorted(files):
            path = os.path.join(directory, name)
            name = os.path.relpath(path, root).encode("utf-8", "surrogateescape")
            digest.update(re.sub(rb"(?:tmp|[A-Za-z][A-Za-z-]*-)[a-z0-9_]{8}\b", b"R", name) + b"\0")
            try:
                with open(path, "rb") as f:
                    digest.update(hashlib.sha256(f.read()).digest())
            except OSError as error:
                digest.update(str(error.errno).encode())
    return digest.hexdigest()


def _directory_slots(path):
    """Offsets of the slots of every live directory of the FAT volume at the start of the
    file, or None when it holds none that can be walked."""
    sys.path.insert(0, os.path.dirname(__file__))
    import rawfat
    try:
        fat = rawfat.RawFat(path)
        slots = []
        seen = set()
        pending = [0]
        while pending and len(slots) < 1 << 20:
            start = pending.pop()
            for offset, entry in fat.entries(start):
                slots.append(offset)
                if entry.end_mark or entry.erased or entry.name11[:1] == b".":
                    continue
                if entry.attribute & 0x10 and not entry.attribute & 0x08:
                    child = fat.start_of(entry)
                    if 2 <= child <= fat.max_cluster and child not in seen:
                        seen.add(child)
                        pending.append(child)
        return slots
    except Exception:
        return None


def _image_digest(path):
    size = os.path.getsize(path)
    slots = _directory_slots(path)
    digest = hashlib.sha256(str(size).encode())
    with open(path, "rb") as f:
        if slots is None:
            digest.update(b"no volume")
            digest.update(f.read(min(size, _SMALL_IMAGE)))
            return digest.hexdigest()
        if size <= _SMALL_IMAGE:
            data = bytearray(f.read())
            for offset in slots:
                data[offset + 13:offset + 20] = bytes(7)
                data[offset + 22:offset + 26] = bytes(4)
            digest.update(data)
            return digest.hexdigest()
        # A large volume: its system area and its directories' slots.
        boot = f.read(512)
        reserved, fats, fat16 = struct.unpack_from("<HBxxxxxH", boot, 14)
        fat_sectors = fat16 or struct.unpack_from("<I", boot, 36)[0]
        f.seek(0)
        digest.update(f.read(min(size, (reserved + fats * fat_sectors) * 512, _SMALL_IMAGE * 4)))
        for offset in slots:
            f.seek(offset)
            slot = bytearray(f.read(32))
            slot[13:20] = bytes(7)
            slot[22:26] = bytes(4)
            digest.update(slot)
        return digest.hexdigest()


def _drives_after(env):
    out = {}
    for name, value in sorted((env or {}).items()):
        if not re.fullmatch(r"DOSDRIVE_[A-Z]", name):
            continue
        path = value.split("#")[0]
        if os.path.isdir(path):
            out[name] = "tree " + _tree_digest(path)
        elif os.path.isfile(path):
            out[name] = "image " + _image_digest(path)
        else:
            out[name] = "none"
    return out


def _text_file(path):
    try:
        with open(path, "rb") as f:
            return _normal(f.read())
    except OSError:
        return None


def _test_name():
    """The test method running now (unittest's id), or "" outside one."""
    import unittest
    frame = sys._getframe(1)
    while frame is not None:
        candidate = frame.f_locals.get("self")
        if isinstance(candidate, unittest.TestCase):
            return candidate.id()
        frame = frame.f_back
    return ""


def _write(record):
    global _record_file
    if _record_file is None:
        script = _normal(os.path.realpath(_argv[0])).replace("ROOT/", "").replace("/", "-")
        arguments = hashlib.sha256(_normal(" ".join(_argv[1:])).encode()).hexdigest()[:8]
        _record_file = os.path.join(_folder, "%s-%s.jsonl" % (script, arguments))
    with open(_record_file, "a", encoding="utf-8") as f:
        f.write(json.dumps(record, sort_keys=True) + "\n")


class _RecordingPopen(subprocess.Popen):
    def __init__(self, args, *rest, **kwargs):
        command = [args] if isinstance(args, (str, bytes)) else list(args)
        self._recorded = os.path.basename(str(command[0])) in _LEFT_OUT
        self._command = [_normal(part) for part in command]
        self._env = kwargs.get("env")
        self._keys = getattr(pending_keys, "keys", None)
        pending_keys.keys = None
        # Not `_input`: Popen keeps the input it is feeding under that name.
        self._given_input = None
        self._outputs = (None, None)
        super().__init__(args, *rest, **kwargs)

    def communicate(self, input=None, timeout=None):
        self._given_input = input
        self._communicating = True
        try:
            self._outputs = super().communicate(input, timeout)
        finally:
            self._communicating = False
        self._record()
        return self._outputs

    def wait(self, timeout=None):
        code = super().wait(timeout)
        if not getattr(self, "_communicating", False):
            self._record()
        return code

    def _record(self):
        if self._recorded or self.returncode is None:
            return
        self._recorded = True
        env = self._env or {}
        settings = {k: _normal(v) for k, v in env.items()
                    if k.startswith("DOSDRIVE") or k.startswith("PC_")}
        for name in ("PC_KEYS",):
            if name in env:
                settings[name + " (contents)"] = _text_file(env[name])
        out, err = self._outputs
        record = {
            "test": _test_name(),
            "command": self._command,
            "settings": settings,
            "keys": None if self._keys is None else self._keys.hex(),
            "input": None if self._given_input is None else _normal(self._given_input),
            "code": self.returncode,
            "stdout": None if out is None else _normal(out),
            "stderr": None if err is None else _normal(err),
            "log": _text_file(env["PC_LOG"]) if "PC_LOG" in env else None,
            "drives": _drives_after(env),
        }
        _write(record)


def install():
    """Records every later run of this process when SUITE_RUN_RECORD names a folder."""
    global _folder
    folder = os.environ.get("SUITE_RUN_RECORD")
    if not folder or _folder is not None:
        return
    _folder = folder
    os.makedirs(folder, exist_ok=True)
    here = os.path.realpath(os.path.join(os.path.dirname(__file__), "..", ".."))
    _roots.append(here)
    _argv.extend(sys.argv)
    subprocess.Popen = _RecordingPopen
