"""Black-box tests of the disk wiper KZ: runs of the built program on FAT images made by
mkfs.fat and filled by mcopy and mdel, with answers fed as a DOS key stream, checking the
exact output, the exit code and every byte of the image afterwards; mtools and fsck.fat
are the referees."""

import os
import struct
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "harness"))
import dosharness as h  # noqa: E402
from rawfat import BAD_MARK, RawFat  # noqa: E402

PROGRAMS = {name: os.path.abspath(path) for name, path in h.program_arguments(["kz"]).items()}

TITLE = b"KZ-Blankor, Quennet Issue, Copyright (C) the Quennet Suite project\r\n\r\n"
RAN_OUT = b"standard input ended before the question was answered\n"
CLEAR = "\r" + " " * 11 + "\r"
DURING = "\r\nDuring this operation, you may press\r\nBREAK (Control-C) to interrupt Blankor\r\n"
NO_SPACE = "\r\nNo erased data space on this disk\r\n"


# ---- images ----

def tool(args, input=None):
    h.require_tool(args[0])
    import subprocess
    proc = subprocess.run(args, input=input, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          env=dict(os.environ, MTOOLS_SKIP_CHECK="1", MTOOLS_NO_VFAT="1"))
    if proc.returncode != 0:
        raise AssertionError("%s failed: %s" % (" ".join(args), proc.stderr.decode("latin-1")))
    return proc.stdout


def snapshot(path):
    """The image's bytes as they are now, read with the volume's layout."""
    return RawFat(path, snapshot=True)


def make_image(path, size_kb, fat_bits, cluster_sectors=1, reserved=None, files=(), delete=()):
    """mkfs.fat, then mcopy of (name, bytes) pairs in order, then mdel of `delete`."""
    args = ["mkfs.fat", "-C", "-F", str(fat_bits), "-i", "12345678", "-s", str(cluster_sectors)]
    if reserved:
        args += ["-R", str(reserved)]
    if os.path.exists(path):
        os.remove(path)
    tool(args + [path, str(size_kb)])
    with tempfile.TemporaryDirectory(prefix="kzfill-") as work:
        for name, data in files:
            if name.endswith("/"):
                tool(["mmd", "-i", path, "::/" + name.rstrip("/")])
                continue
            source = os.path.join(work, "file")
            with open(source, "wb") as f:
                f.write(data)
            tool(["mcopy", "-o", "-i", path, source, "::/" + name])
    for name in delete:
        tool(["mdel", "-i", path, "::/" + name])
    return snapshot(path)


def content(tag, length):
    """Distinctive bytes: the tag and a counter, over and over."""
    out = bytearray()
    i = 0
    while len(out) < length:
        out += b"%s-%06d|" % (tag, i)
        i += 1
    return bytes(out[:length])


def read(path):
    with open(path, "rb") as f:
        return f.read()


# ---- expected output ----

def number(n):
    return "{:,}".format(n)


def suffix(n):
    if (n % 100) // 10 == 1:
        return "th"
    return {1: "st", 2: "nd", 3: "rd"}.get(n % 10, "th")


def value_text(value):
    return "hex value 'F6'" if value == 0xF6 else "decimal value '%d'" % value


def summary(erased=False, government=False, count=1, value=0, letter="A"):
    out = "Action:       Wipe the " + ("Erased data space" if erased else "Entire disk")
    out += " using government specs." if government else ""
    out += "\r\nDrive:        %s:\r\nWipe count:   %s\r\n" % (letter, number(count))
    if government:
        out += ("\r\nBlankor will write 1's, then write 0's, and finally write the\r\n"
                + value_text(value) + ".  Blankor will then verify the last write operation\r\n")
    else:
        out += "Wipe value:   %d\r\n" % value
    out += "\r\nDANGER! This will wipe-out %s.\r\n" % (
        "the erased data space on the entire disk" if erased else "the entire disk")
    return out + "Proceed (Y/N) ? [N]\b\b"


def progress(clusters):
    return "".join("\r%s  \b\b" % number(c) for c in clusters)


def heading(erased, repetition=1, count=1):
    out = "\r\nWiping the " + ("Erased data space" if erased else "disk")
    if count > 1:
        out += " for the %s%s time" % (number(repetition), suffix(repetition))
    return out + "\r\n"


def write_pass(clusters, log, erased, errors=(), system_errors=()):
    """The output of one write pass: `errors` are clusters that fail, `system_errors`
    system sectors that fail, in the order the pass meets them."""
    out = ""
    for c in clusters:
        if not log:
            out += progress([c])
        if c in errors:
            out += (number(c) if log else "") + suffix(c) + " cluster: error in writing\r\n"
    out += "" if log else CLEAR
    if erased:
        return out
    out += "" if log else "System area"
    for s in system_errors:
        out += "\r\nError writing the system portion: sector %s\r\n" % number(s)
    return out + ("" if log else CLEAR)


def verify_pass(clusters, log, erased, errors=(), system_errors=()):
    out = ""
    for c in clusters:
        if not log:
            out += progress([c])
        if c in errors:
            out += (number(c) if log else "") + suffix(c) + " cluster: error in reading\r\n"
    out += "" if log else CLEAR
    if erased:
        return out
    out += "" if log else "System area"
    for s in system_errors:
        out += "\r\nError reading the system portion: sector %s\r\n" % number(s)
    return out + ("" if log else CLEAR)


def government_sequence(value, clusters, log, erased, errors=(), system_errors=()):
    out = ""
    for text, v in (("Writing 1's", 0xFF), ("Writing 0's", 0), ("Writing " + value_text(value), value)):
        out += text + "\r\n" + write_pass(clusters, log, erased, errors, system_errors)
    out += "Reading and verifying " + value_text(value) + "\r\n"
    return out + verify_pass(clusters, log, erased, errors, system_errors)


class KzCase(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.TemporaryDirectory(prefix="kz-")
        self.dir = self.work.name

    def tearDown(self):
        self.work.cleanup()

    def path(self, name="disk.img"):
        return os.path.join(self.dir, name)

    def kz(self, image, args, keys=b"y\r", bad=None, drives=None):
        r = h.run(PROGRAMS["kz"], args, drives=drives if drives is not None else {"A": image},
                  keys=keys, bad={"A": bad} if bad else None, cwd=self.dir, timeout=120)
        self.assertEqual(r.stderr, TITLE)
        return r

    def assert_clean(self, image):
        code, report = h.fsck(image)
        self.assertEqual(code, 0, report)

    def assert_clusters_hold(self, img, clusters, value):
        fill = bytes([value]) * img.cluster_bytes
        wrong = [c for c in clusters if img.cluster(c) != fill]
        self.assertEqual(wrong, [], "clusters that do not hold %02Xh" % value)

    def expected_header(self, before, fat16):
        head = bytearray(before.fat_copy(0)[:4])
        if not fat16 or head[3] != 0xFF:
            head[3] = 0
        return bytes(head)


class CommandLineTest(KzCase):
    def test_refusals(self):
        image = make_image(self.path(), 160, 12, files=[("KEEP.TXT", b"keep")]).path
        before = read(image)
        with h.temp_drive({"KEEP.TXT": b"keep"}) as host_dir:
            cases = [
                ([], "Must specify drive to wipe"),
                (["/E", "/G"], "Must specify drive to wipe"),
                (["A"], "Invalid drive specification"),
                (["AB"], "Invalid drive specification"),
                (["Q:"], "Invalid drive specification"),
                (["1:"], "Invalid drive specification"),
                (["C:"], "This program won't work on a network drive"),
                (["c:", "/E"], "This program won't work on a network drive"),
            ]
            # On a directory drive standard error names the host directory after the title.
            hint = (b"C: is the host directory " + host_dir.encode() + b".\r\nKZ works below the file "
                    b"system: give it a FAT image or device, as in\r\n  DOSDRIVE_A=disk.img KZ A: /E\r\n")
            for args, message in cases:
                with self.subTest(args=args):
                    r = h.run(PROGRAMS["kz"], args, drives={"A": image, "C": host_dir}, cwd=self.dir)
                    self.assertEqual(r.out, message + "\r\n")
                    self.assertEqual(r.code, 1)
                    self.assertEqual(r.stderr, TITLE + (hint if "network" in message else b""))
            self.assertEqual(sorted(os.listdir(host_dir)), ["KEEP.TXT"])
        self.assertEqual(read(image), before)

    def test_a_file_that_is_no_fat_volume_is_no_drive(self):
        image = self.path()
        garbage = bytes((i * 37 + 11) % 256 for i in range(64 * 1024))
        with open(image, "wb") as f:
            f.write(garbage)
        r = h.run(PROGRAMS["kz"], ["A:"], drives={"A": image}, keys=b"y\r", cwd=self.dir)
        self.assertIn(b"DOSDRIVE_A", r.stderr)
        self.assertEqual(r.out, "Invalid drive specification\r\n")
        self.assertEqual(r.code, 1)
        self.assertEqual(read(image), garbage)

    def test_usage(self):
        image = make_image(self.path(), 160, 12).path
        before = read(image)
        usage = ("    BLANKOR d: [switches]\r\n\r\nSwitches\r\n"
                 "    /E    Wipe all Erased and unused data space only\r\n"
                 "    /G    Follow certain government rules for wiping\r\n"
                 "    /LOG  Format output for LOGing to file or printer\r\n"
                 "    /Rn   Repeat wiping n times; default n=1\r\n"
                 "    /Vn   Wipe value; default n=0\r\n")
        for args in (["?"], ["A:", "/HELP"]):
            with self.subTest(args=args):
                r = self.kz(image, args)
                self.assertEqual(r.out, usage)
                self.assertEqual(r.code, 0)
        self.assertEqual(read(image), before)

    def test_an_implausible_layout_is_unreadable(self):
        # Ten FAT copies: the drive is served, but its layout is not one to wipe by.
        image = make_image(self.path(), 160, 12, files=[("KEEP.TXT", b"keep")]).path
        data = bytearray(read(image))
        data[16] = 10
        with open(image, "wb") as f:
            f.write(data)
        r = self.kz(image, ["a:", "/E"])
        self.assertEqual(r.out, "Unable to read from drive A\r\n")
        self.assertEqual(r.code, 1)
        self.assertEqual(read(image), bytes(data))


class SummaryTest(KzCase):
    """The summary for each combination of switches; the answer n leaves the disk alone."""

    def test_summaries(self):
        image = make_image(self.path(), 160, 12, files=[("KEEP.TXT", b"keep")]).path
        before = read(image)
        cases = [
            (["A:"], dict()),
            (["a:", "ignored", "words"], dict()),
            (["A:", "/E"], dict(erased=True)),
            (["A:", "/V7", "/R3"], dict(value=7, count=3)),
            (["A:", "/R1234"], dict(count=1234)),
            (["A:", "/R0", "/V300"], dict()),
            (["A:", "/G"], dict(government=True, value=0xF6)),
            (["A:", "/g+"], dict(government=True, value=0xF6)),
            (["A:", "/G", "/V9"], dict(government=True, value=9)),
            (["A:", "/E", "/G", "/V246"], dict(erased=True, government=True, value=0xF6)),
            (["A:", "/E", "/G", "/V0", "/R2"], dict(erased=True, government=True, value=0, count=2)),
            (["A:/E/LOG"], dict(erased=True)),
        ]
        for args, options in cases:
            with self.subTest(args=args):
                r = self.kz(image, args, keys=b"n\r")
                self.assertEqual(r.out, summary(**options) + "n\r\n")
                self.assertEqual(r.code, 0)
        self.assertEqual(read(image), before)


class AnswerTest(KzCase):
    """The one-character answer line and its editing keys."""

    CASES = [
        # keys, what the line shows, whether the wipe goes ahead
        (b"y\r", "y", True),
        (b"Y\r", "Y", True),
        (b"n\r", "n", False),
        (b"\r", "", False),
        (b"x\r", "x", False),
        (b"\x1b\r", "\x1b", False),
        (b"yx\r", "y\a", True),           # a second character beeps and is not taken
        (b"nY\r", "n\a", False),
        (b"x\by\r", "x\b \by", True),     # backspace takes the first back
        (b"\b\by\r", "y", True),          # backspace with nothing typed does nothing
        (b"\x00\x48y\r", "\ay", True),    # an extended key beeps
    ]

    def test_answers(self):
        image = self.path()
        for keys, shown, proceeds in self.CASES:
            with self.subTest(keys=keys):
                make_image(image, 160, 12, files=[("KEEP.TXT", b"keep")])
                before = read(image)
                r = self.kz(image, ["A:", "/LOG", "/V7"], keys=keys)
                head = summary(value=7) + shown + "\r\n"
                self.assertTrue(r.out.startswith(head), r.out)
                self.assertEqual(r.code, 0)
                if proceeds:
                    self.assertEqual(r.out[len(head):], DURING + heading(False) + "Done\r\n")
                    self.assertNotEqual(read(image), before)
                else:
                    self.assertEqual(r.out, head)
                    self.assertEqual(read(image), before)

    def test_the_end_of_input_and_ctrl_c_stop_with_the_disk_untouched(self):
        image = make_image(self.path(), 160, 12, files=[("KEEP.TXT", b"keep")]).path
        before = read(image)
        cases = [
            # At the end of the key stream every key read is Ctrl-C: a line end, and the end,
            # with 1 after a line that says the question went unanswered.
            (b"", summary() + "\r\n", 1),
            (b"y", summary() + "y\r\n", 1),
            # A Ctrl-C typed ahead ends the program at its next output, as DOS's break
            # check does, with the status of a run broken off.
            (b"\x03", "^C\r\n", 130),
            (b"y\x03", summary() + "^C\r\n", 130),
        ]
        for keys, shown, code in cases:
            with self.subTest(keys=keys):
                r = h.run(PROGRAMS["kz"], ["A:"], drives={"A": image}, keys=keys, cwd=self.dir)
                self.assertEqual(r.out, shown)
                self.assertEqual(r.code, code)
                self.assertEqual(r.stderr, TITLE + (RAN_OUT if code == 1 else b""))
        # Ctrl-C waiting after the answer: the run ends before the first pass.
        r = self.kz(image, ["A:"], keys=b"y\r\x03")
        self.assertEqual(r.code, 130)
        self.assertNotIn("Wiping", r.out)
        self.assertEqual(read(image), before)

    def test_ctrl_c_typed_at_the_question_in_a_terminal(self):
        image = make_image(self.path(), 160, 12, files=[("KEEP.TXT", b"keep")]).path
        before = read(image)
        env = h.clean_environment({"A": image})
        with h.Tmux([PROGRAMS["kz"], "A:"], env=env, cwd=self.dir) as t:
            t.wait_for("Proceed (Y/N) ? [N]")
            t.type("x")
            t.send("BSpace")
            t.send("C-c")
            pane = t.wait_for("[exit 0]")
        self.assertNotIn("Wiping", pane)
        self.assertEqual(read(image), before)


class TerminalTest(KzCase):
    """What a user sees in a terminal: the answer typed over the N, the count-down erased."""

    def test_the_screen_after_a_wipe(self):
        image = make_image(self.path(), 1440, 12, files=[("KEEP.TXT", b"keep")]).path
        env = h.clean_environment({"A": image})
        with h.Tmux([PROGRAMS["kz"], "A:", "/V3"], env=env, cwd=self.dir) as t:
            t.wait_for("Proceed (Y/N) ? [N]")
            t.type("y")
            t.send("Enter")
            pane = t.wait_for("[exit 0]")
        self.assertIn("Proceed (Y/N) ? [y]\n", pane)
        self.assertIn("\nWiping the disk\nDone\n", pane)
        after = snapshot(image)
        self.assert_clusters_hold(after, range(2, after.max_cluster + 1), 3)


def filled_volume(path, size_kb, fat_bits, cluster_sectors=1, reserved=None):
    """A volume with files kept, a deleted file with distinctive content, a subdirectory."""
    cluster = 512 * cluster_sectors
    files = [
        ("ONE.TXT", content(b"ONE", 100)),                 # one cluster, at cluster 2
        ("KEEP.DAT", content(b"KEEP", 3 * cluster + 17)),
        ("SECRET.DOC", content(b"SECRET", 5 * cluster + 300)),
        ("DIR/", None),
        ("DIR/INNER.TXT", content(b"INNER", 2 * cluster)),
        ("LAST.BIN", content(b"LAST", cluster)),
    ]
    return make_image(path, size_kb, fat_bits, cluster_sectors, reserved, files, delete=["SECRET.DOC"])


KEPT_FILES = ["ONE.TXT", "KEEP.DAT", "DIR/INNER.TXT", "LAST.BIN"]


class ErasedSpaceTest(KzCase):
    """/E: the free clusters get the value, nothing else changes."""

    VOLUMES = [
        # size in KB, FAT bits, sectors per cluster
        (1440, 12, 1),
        (720, 12, 2),
        (16 * 1024, 16, 4),
    ]

    def test_free_clusters_get_the_value(self):
        for size_kb, bits, spc in self.VOLUMES:
            with self.subTest(size_kb=size_kb, bits=bits):
                self.check_erased_wipe(size_kb, bits, spc)

    def check_erased_wipe(self, size_kb, bits, spc):
        before = filled_volume(self.path(), size_kb, bits, spc)
        kept = {name: h.mtype(before.path, name) for name in KEPT_FILES}
        self.assertIn(b"SECRET-000001|", before.data)
        # A free cluster marked bad keeps what it holds.
        bad_cluster = before.free_clusters()[10]
        before.write_cluster(bad_cluster, b"\xA5" * before.cluster_bytes)
        before.fat_set(bad_cluster, BAD_MARK)
        before.reload()
        free = before.free_clusters()
        self.assertNotIn(bad_cluster, free)

        r = self.kz(before.path, ["A:", "/E", "/V7"])
        expected = (summary(erased=True, value=7) + "y\r\n" + DURING + heading(True)
                    + progress(reversed(free)) + CLEAR + "Done\r\n")
        self.assertEqual(r.out, expected)
        self.assertEqual(r.code, 0)

        after = snapshot(before.path)
        self.assert_clusters_hold(after, free, 7)
        self.assertNotIn(b"SECRET", after.data[after.first_data_sector * after.bytes_per_sector:])
        for c in range(2, after.max_cluster + 1):
            if c not in free:
                self.assertEqual(after.cluster(c), before.cluster(c), "cluster %d" % c)
        self.assertEqual(after.data[:after.first_data_sector * after.bytes_per_sector],
                         before.data[:before.first_data_sector * before.bytes_per_sector])
        for name, data in kept.items():
            self.assertEqual(h.mtype(after.path, name), data, name)
        self.assert_clean(after.path)

    def test_government_mode_covers_only_the_free_clusters(self):
        before = filled_volume(self.path(), 360, 12, 2)
        kept = {name: h.mtype(before.path, name) for name in KEPT_FILES}
        free = before.free_clusters()
        r = self.kz(before.path, ["A:", "/E", "/G", "/LOG"])
        self.assertEqual(r.out, summary(erased=True, government=True, value=0xF6) + "y\r\n" + DURING
                         + heading(True) + government_sequence(0xF6, free, True, True) + "Done\r\n")
        self.assertEqual(r.code, 0)
        after = snapshot(before.path)
        self.assert_clusters_hold(after, free, 0xF6)
        self.assertEqual(after.system_area(), before.system_area())
        for name, data in kept.items():
            self.assertEqual(h.mtype(after.path, name), data, name)
        self.assert_clean(after.path)

    def test_a_disk_with_no_free_cluster(self):
        image = self.path()
        empty = make_image(image, 160, 12)
        room = len(empty.free_clusters()) * empty.cluster_bytes
        for switches, pass_head in (([], ""), (["/G"], "Writing 1's\r\n")):
            with self.subTest(switches=switches):
                make_image(image, 160, 12, files=[("FULL.DAT", content(b"FULL", room))])
                self.assertEqual(snapshot(image).free_clusters(), [])
                before = read(image)
                r = self.kz(image, ["A:", "/E"] + switches)
                government = bool(switches)
                self.assertEqual(r.out, summary(erased=True, government=government,
                                                value=0xF6 if government else 0)
                                 + "y\r\n" + DURING + heading(True) + pass_head + NO_SPACE)
                self.assertEqual(r.code, 0)
                self.assertEqual(read(image), before)

    def test_an_unreadable_fat_stops_before_anything_is_written(self):
        img = filled_volume(self.path(), 360, 12, 2)
        before = read(img.path)
        r = self.kz(img.path, ["A:", "/E"], bad=str(img.reserved))
        self.assertEqual(r.out, summary(erased=True) + "y\r\n" + DURING + "Error reading FAT\r\n")
        self.assertEqual(r.code, 1)
        self.assertEqual(read(img.path), before)


class EntireDiskTest(KzCase):
    """A plain wipe of the entire disk leaves an empty, usable volume."""

    VOLUMES = [
        # size in KB, FAT bits, sectors per cluster, reserved sectors, first file, /LOG
        (1440, 12, 1, None, content(b"ONE", 100), False),   # cluster 2 ends its chain: FFFh
        (720, 12, 2, 3, content(b"TWO", 1500), True),       # cluster 2 chains to 3
        (16 * 1024, 16, 4, 4, content(b"ONE", 100), False),
        (4 * 1024, 16, 1, None, content(b"TWO", 900), True),
    ]

    def test_plain_wipe(self):
        for size_kb, bits, spc, reserved, first, log in self.VOLUMES:
            with self.subTest(size_kb=size_kb, bits=bits, log=log):
                files = [("FIRST.TXT", first), ("DIR/", None), ("DIR/INNER.TXT", content(b"IN", 5000)),
                         ("GONE.TXT", content(b"GONE", 3000))]
                before = make_image(self.path(), size_kb, bits, spc, reserved, files, delete=["GONE.TXT"])
                self.check_plain_wipe(before, log)

    def check_plain_wipe(self, before, log):
        args = ["A:", "/V7"] + (["/LOG"] if log else [])
        r = self.kz(before.path, args)
        clusters = range(before.max_cluster, 1, -1)
        self.assertEqual(r.out, summary(value=7) + "y\r\n" + DURING + heading(False)
                         + write_pass(clusters, log, False) + "Done\r\n")
        self.assertEqual(r.code, 0)

        after = snapshot(before.path)
        self.assertEqual(after.sector(0), before.sector(0))
        header = self.expected_header(before, before.fat16)
        if not before.fat16:
            self.assertEqual(header[3], 0)
        fat_bytes = before.fat_sectors * before.bytes_per_sector
        for copy in range(before.fat_count):
            self.assertEqual(after.fat_copy(copy), header + bytes(fat_bytes - 4), "FAT copy %d" % copy)
        self.assertEqual(after.root_area(), bytes(len(after.root_area())))
        reserved_bytes = after.data[after.bytes_per_sector:after.reserved * after.bytes_per_sector]
        self.assertEqual(reserved_bytes, bytes(len(reserved_bytes)))
        self.assert_clusters_hold(after, range(2, after.max_cluster + 1), 7)
        end = (after.first_data_sector + (after.max_cluster - 1) * after.sectors_per_cluster) * after.bytes_per_sector
        self.assertEqual(after.data[end:], before.data[end:])
        self.assertEqual(h.mdir(after.path), [])
        self.assert_clean(after.path)

    def test_the_volume_label_of_the_boot_record_stays_in_the_root(self):
        # (size in KB, FAT bits, mkfs options): a volume whose boot record names a label
        # keeps the label's entry, first in its emptied root, and fsck.fat has nothing to
        # say; the rest of the root is empty.
        volumes = [(1440, 12, []), (16 * 1024, 16, ["-s", "4"]), (40 * 1024, 32, ["-s", "1"])]
        for size_kb, bits, extra in volumes:
            for args in (["A:"], ["A:", "/LOG", "/V7"]):
                with self.subTest(bits=bits, args=args):
                    path = self.path()
                    if os.path.exists(path):
                        os.remove(path)
                    tool(["mkfs.fat", "-C", "-F", str(bits), "-i", "12345678", "-n", "OUR DISK"] + extra
                         + [path, str(size_kb)])
                    tool(["mcopy", "-i", path, self.put_file(b"secret" * 100), "::/A.TXT"])
                    r = self.kz(path, args)
                    self.assertEqual(r.code, 0)
                    after = snapshot(path)
                    root = after.cluster(after.root_cluster) if bits == 32 else after.root_area()
                    entry = b"OUR DISK   \x08" + bytes(20)
                    self.assertEqual(root, entry + bytes(len(root) - 32))
                    code, report = h.fsck(path)
                    self.assertEqual(code, 0, report)
                    self.assertEqual(len(report.strip().splitlines()), 2, report)
                    self.assertEqual(h.mdir(path), [])
                    label = h._tool(["mlabel", "-i", path, "-s", "::"]).stdout
                    self.assertIn(b"OUR DISK", label)

    def put_file(self, data):
        source = self.path("source")
        with open(source, "wb") as f:
            f.write(data)
        return source

    def test_fat16_header_keeps_its_four_bytes(self):
        before = make_image(self.path(), 8 * 1024, 16, 2, None, [("A.TXT", b"a")])
        head = before.fat_copy(0)[:4]
        self.assertEqual(head[1:], b"\xff\xff\xff")
        self.kz(before.path, ["A:", "/LOG"])
        after = snapshot(before.path)
        self.assertEqual(after.fat_copy(1)[:8], head + bytes(4))

    def test_repetitions_have_their_headings(self):
        before = make_image(self.path(), 160, 12, files=[("A.TXT", b"a")])
        r = self.kz(before.path, ["A:", "/R3", "/LOG", "/V5"])
        passes = "".join(heading(False, n, 3) + "Done\r\n" for n in (1, 2, 3))
        self.assertEqual(r.out, summary(value=5, count=3) + "y\r\n" + DURING + passes)
        self.assertEqual(r.code, 0)
        self.assert_clusters_hold(snapshot(before.path), range(2, before.max_cluster + 1), 5)
        for args, count in ((["/R1"], 1), ([], 1), (["/R12"], 12)):
            with self.subTest(args=args):
                r = self.kz(before.path, ["A:", "/LOG"] + args)
                passes = "".join(heading(False, n, count) + "Done\r\n" for n in range(1, count + 1))
                self.assertEqual(r.out, summary(count=count) + "y\r\n" + DURING + passes)


class PartitionTest(KzCase):
    """A volume in a partition of a disk image: nothing outside the volume is written."""

    def test_only_the_volume_is_wiped(self):
        image = self.path()
        first, sectors = 2048, 2880
        total = first + sectors + 64
        data = bytearray((i * 7 + 3) % 251 + 1 for i in range(total * 512))
        mbr = bytearray(data[:512])
        mbr[446:510] = struct.pack("<B3sB3sII", 0, b"\0\0\0", 0x01, b"\0\0\0", first, sectors) + bytes(48)
        mbr[510:512] = b"\x55\xaa"
        data[:512] = mbr
        with open(image, "wb") as f:
            f.write(data)
        tool(["mkfs.fat", "-F", "12", "-g", "1/1", "-i", "12345678", "--offset", str(first),
              image, str(sectors // 2)])
        before = read(image)
        start, end = first * 512, (first + sectors) * 512
        for args in (["A:", "/LOG", "/V7"], ["A:", "/LOG", "/G"]):
            with self.subTest(args=args):
                r = self.kz(image, args, drives={"A": image + "#1"})
                self.assertEqual(r.code, 0)
                after = read(image)
                self.assertEqual(after[:start], before[:start])
                self.assertEqual(after[end:], before[end:])
                self.assertEqual(after[start:start + 512], before[start:start + 512])
                volume = self.path("volume.img")
                with open(volume, "wb") as f:
                    f.write(after[start:end])
                wiped = snapshot(volume)
                value = 7 if "/V7" in args else 0xF6
                self.assert_clusters_hold(wiped, range(2, wiped.max_cluster + 1), value)


class GovernmentTest(KzCase):
    """Government mode: 1's, 0's, the value, and a read-back, over clusters and system area."""

    VOLUMES = [(160, 12, 1, None), (360, 12, 2, 2), (4 * 1024, 16, 1, None)]

    def test_entire_disk(self):
        for size_kb, bits, spc, reserved in self.VOLUMES:
            for value_args, value, log in (([], 0xF6, True), (["/V9"], 9, False)):
                with self.subTest(size_kb=size_kb, value=value):
                    before = make_image(self.path(), size_kb, bits, spc, reserved,
                                        [("A.TXT", content(b"A", 2000))], delete=["A.TXT"])
                    args = ["A:", "/G"] + value_args + (["/LOG"] if log else [])
                    r = self.kz(before.path, args)
                    clusters = range(before.max_cluster, 1, -1)
                    self.assertEqual(r.out, summary(government=True, value=value) + "y\r\n" + DURING
                                     + heading(False) + government_sequence(value, clusters, log, False)
                                     + "Done\r\n")
                    self.assertEqual(r.code, 0)
                    after = snapshot(before.path)
                    self.assertEqual(after.sector(0), before.sector(0))
                    system = after.system_area()
                    self.assertEqual(system, bytes([value]) * len(system))
                    self.assert_clusters_hold(after, range(2, after.max_cluster + 1), value)

    def test_repetitions(self):
        before = make_image(self.path(), 160, 12)
        r = self.kz(before.path, ["A:", "/G", "/V9", "/R2", "/LOG"])
        sequence = government_sequence(9, [], True, False)
        self.assertEqual(r.out, summary(government=True, value=9, count=2) + "y\r\n" + DURING
                         + heading(False, 1, 2) + sequence + "Done\r\n"
                         + heading(False, 2, 2) + sequence + "Done\r\n")
        self.assertEqual(r.code, 0)


class BadSectorTest(KzCase):
    """Sectors that fail: the error lines, the pass goes on, exit code 1."""

    def volume(self):
        # 1.44 MB, one sector per cluster: cluster c is sector c + 31; the root is 19-32.
        return make_image(self.path(), 1440, 12, files=[("A.TXT", content(b"A", 700))])

    def test_plain_wipe_with_log(self):
        before = self.volume()
        bad_cluster, bad_root = 301, before.first_root_sector + 1
        r = self.kz(before.path, ["A:", "/LOG", "/V7"],
                    bad="%d,%d" % (before.cluster_sector(bad_cluster), bad_root))
        clusters = range(before.max_cluster, 1, -1)
        self.assertEqual(r.out, summary(value=7) + "y\r\n" + DURING + heading(False)
                         + write_pass(clusters, True, False, [bad_cluster], [bad_root]) + "Done\r\n")
        self.assertIn("301st cluster: error in writing\r\n\r\nError writing the system portion: sector 20\r\n",
                      r.out)
        self.assertEqual(r.code, 1)
        after = snapshot(before.path)
        self.assert_clusters_hold(after, [c for c in clusters if c != bad_cluster], 7)
        self.assertEqual(after.cluster(bad_cluster), before.cluster(bad_cluster))
        self.assertEqual(after.sector(bad_root), before.sector(bad_root))
        header = self.expected_header(before, False)
        self.assertEqual(after.fat_copy(0)[:4], header)

    def test_plain_wipe_with_progress(self):
        before = self.volume()
        bad = [2000, 1000, 2]
        system_bad = [before.first_data_sector - 1, 5]
        sectors = ",".join(str(before.cluster_sector(c)) for c in bad) + "," + ",".join(map(str, system_bad))
        r = self.kz(before.path, ["A:", "/V7"], bad=sectors)
        clusters = range(before.max_cluster, 1, -1)
        self.assertEqual(r.out, summary(value=7) + "y\r\n" + DURING + heading(False)
                         + write_pass(clusters, False, False, bad, system_bad) + "Done\r\n")
        self.assertIn("\r2,000  \b\bth cluster: error in writing\r\n", r.out)
        self.assertEqual(r.code, 1)

    def test_first_fat_sector_unreadable(self):
        # The kept header comes from the second copy; the first copy's header sector stays.
        before = self.volume()
        first_fat = before.reserved
        r = self.kz(before.path, ["A:", "/LOG"], bad=str(first_fat))
        self.assertIn("\r\nError writing the system portion: sector 1\r\n", r.out)
        self.assertEqual(r.code, 1)
        after = snapshot(before.path)
        header = before.fat_copy(1)[:3] + b"\x00"
        fat_bytes = before.fat_sectors * before.bytes_per_sector
        self.assertEqual(after.fat_copy(1), header + bytes(fat_bytes - 4))
        self.assertEqual(after.sector(first_fat), before.sector(first_fat))
        self.assertEqual(after.fat_copy(0)[before.bytes_per_sector:], bytes(fat_bytes - before.bytes_per_sector))

    def test_government_mode_reports_the_read_back(self):
        before = make_image(self.path(), 160, 12)
        bad_cluster = 123
        bad_sector = before.first_root_sector
        r = self.kz(before.path, ["A:", "/G", "/LOG"],
                    bad="%d,%d" % (before.cluster_sector(bad_cluster), bad_sector))
        clusters = range(before.max_cluster, 1, -1)
        self.assertEqual(r.out, summary(government=True, value=0xF6) + "y\r\n" + DURING + heading(False)
                         + government_sequence(0xF6, clusters, True, False, [bad_cluster], [bad_sector])
                         + "Done\r\n")
        self.assertIn("123rd cluster: error in reading\r\n", r.out)
        self.assertEqual(r.code, 1)
        after = snapshot(before.path)
        self.assert_clusters_hold(after, [c for c in clusters if c != bad_cluster], 0xF6)

    def test_erased_space(self):
        before = filled_volume(self.path(), 360, 12, 2)
        free = before.free_clusters()
        bad = free[-1]
        r = self.kz(before.path, ["A:", "/E", "/LOG", "/V1"], bad=str(before.cluster_sector(bad) + 1))
        self.assertEqual(r.out, summary(erased=True, value=1) + "y\r\n" + DURING + heading(True)
                         + write_pass(reversed(free), True, True, [bad]) + "Done\r\n")
        self.assertEqual(r.code, 1)
        after = snapshot(before.path)
        self.assert_clusters_hold(after, [c for c in free if c != bad], 1)
        self.assert_clean(after.path)


if __name__ == "__main__":
    h.main()
