"""RX on real FAT images: files written and erased by mtools, RX run as a user runs it (the
drive from DOSDRIVE_A, /A or answers as a DOS key stream on standard input), and the result
judged by mtools, fsck.fat and the exact bytes RX writes."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "harness"))
sys.path.insert(0, os.path.dirname(__file__))
import dosharness as h  # noqa: E402
import rawfat  # noqa: E402
from rxtext import *  # noqa: E402,F401,F403

PROGRAMS = h.program_arguments(["rx"])
RX = os.path.abspath(PROGRAMS["rx"])

TITLE = b"RX-Revivex, Quennet Issue, "
TITLE_LINE = TITLE + b"Copyright (C) the Quennet Suite project\r\n\r\n"
RAN_OUT = b"standard input ended before the question was answered\n"


data = h.seeded_data


def mtools(*args, vfat=False):
    env = dict(os.environ, MTOOLS_SKIP_CHECK="1")
    if not vfat:
        env["MTOOLS_NO_VFAT"] = "1"
    h.require_tool(args[0])
    proc = subprocess.run(list(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
    if proc.returncode != 0:
        raise AssertionError("%s failed: %s" % (" ".join(args), proc.stderr.decode("latin-1")))
    return proc.stdout


class Volume:
    """A FAT image made by mkfs.fat, whose files mcopy writes and mdel erases."""

    def __init__(self, work, files=None, size_kb=360, fat_bits=12, sectors_per_cluster=None,
                 label=None):
        self.work = work
        self.path = h.fat_image(os.path.join(work, "a.img"), size_kb, fat_bits, files or {},
                                label, sectors_per_cluster)

    def copy(self, name, content, vfat=False):
        source = os.path.join(self.work, "source")
        with open(source, "wb") as f:
            f.write(content)
        os.utime(source, (h.FIXED_TIME, h.FIXED_TIME))
        mtools("mcopy", "-m", "-o", "-i", self.path, source, "::/" + name, vfat=vfat)

    def copy_many(self, directory, contents):
        """Copies {name: data} into a directory with one mcopy."""
        sources = os.path.join(self.work, "sources")
        os.makedirs(sources, exist_ok=True)
        paths = []
        for name, content in contents.items():
            path = os.path.join(sources, name)
            with open(path, "wb") as f:
                f.write(content)
            os.utime(path, (h.FIXED_TIME, h.FIXED_TIME))
            paths.append(path)
        mtools("mcopy", "-m", "-o", "-i", self.path, *paths, "::/" + directory + "/")

    def erase(self, *names, vfat=False):
        for name in names:
            mtools("mdel", "-i", self.path, "::/" + name, vfat=vfat)

    def remove_directory(self, name):
        mtools("mrd", "-i", self.path, "::/" + name)

    @property
    def raw(self):
        return rawfat.RawFat(self.path)

    def bytes(self):
        with open(self.path, "rb") as f:
            return f.read()

    def read(self, name):
        return h.mtype(self.path, name)

    def names(self, directory="/"):
        return sorted(line.rstrip("/").rsplit("/", 1)[-1] for line in h.mdir(self.path, directory))

    def live_names(self, start=0):
        """The 11-byte names of the files and directories of a directory, in disk order."""
        out = []
        for _, entry in self.raw.entries(start):
            if entry.name11[:1] == b"\0":
                break
            if entry.name11[:1] != b"\xe5" and entry.attribute not in (0x08, 0x0F):
                out.append(entry.name11)
        return out

    def copy_of(self):
        """A copy of the image as it is now, to run on without changing this one."""
        work = tempfile.mkdtemp(dir=self.work)
        twin = Volume.__new__(Volume)
        twin.work = work
        twin.path = os.path.join(work, "a.img")
        shutil.copyfile(self.path, twin.path)
        return twin

    def rx(self, *args, keys=b"", bad=None):
        return h.run(RX, list(args), drives={"A": self.path}, keys=keys, bad=bad)


class RxCase(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="rxtest-")

    def tearDown(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def volume(self, files=None, **options):
        sub = tempfile.mkdtemp(dir=self.work)
        return Volume(sub, files, **options)

    def assertClean(self, volume):
        code, report = h.fsck(volume.path)
        self.assertEqual(code, 0, report)

    def assertOutput(self, result, expected, code=0):
        """Exact standard output. The bell is rate-limited to one a second, so bells are
        compared apart: at least one where any is expected, never more than expected."""
        self.assertTrue(result.stderr.startswith(TITLE), result.stderr)
        self.assertEqual(result.stdout.replace(BELL, b""), expected.replace(BELL, b""))
        bells = result.stdout.count(BELL)
        self.assertLessEqual(bells, expected.count(BELL))
        if expected.count(BELL):
            self.assertGreaterEqual(bells, 1)
        self.assertEqual(result.code, code, result)


class ScanTest(RxCase):
    def test_counts_erased_and_revivable_and_lists_what_cannot_be_given_back(self):
        # EMPTY.TXT has no cluster; NEW.TXT in SUB takes the start cluster of USED.TXT.
        v = self.volume({"SUB/": None, "EMPTY.TXT": b"", "USED.TXT": data(1500, 1),
                         "FREE.TXT": data(2500, 2), "KEEP.TXT": data(100, 3)})
        v.erase("USED.TXT")
        v.copy("SUB/NEW.TXT", data(700, 4))
        v.erase("EMPTY.TXT", "FREE.TXT")
        raw = v.raw
        _, empty = raw.entry(b"\xe5MPTY   TXT")
        _, used = raw.entry(b"\xe5SED    TXT")
        _, free = raw.entry(b"\xe5REE    TXT")
        self.assertEqual(empty.start, 0)
        self.assertEqual(raw.entry(b"NEW     TXT", raw.directory_start(b"SUB        "))[1].start,
                         used.start)

        r = v.rx("A:", "/A")
        self.assertOutput(r, summary("A:\\", "*.*", 3, 1) + EXPLAIN_AUTOMATIC +
                          automatic_turn(free, "A") +
                          listing(empty) + NOT_POSSIBLE + listing(used) + NOT_POSSIBLE)
        self.assertEqual(v.read("AREE.TXT"), data(2500, 2))
        self.assertEqual(v.names(), ["AREE.TXT", "KEEP.TXT", "SUB"])
        self.assertClean(v)

    def test_directories_labels_and_long_names_are_no_files(self):
        v = self.volume({"DIR/": None, "F1.TXT": data(5, 1)}, label="DISK")
        v.copy("Long file name.txt", data(3000, 2), vfat=True)
        v.erase("Long file name.txt", vfat=True)
        v.remove_directory("DIR")
        v.erase("F1.TXT")
        raw = v.raw
        label_offset, _ = raw.entry(b"DISK       ")
        raw.write(label_offset, b"\xe5")
        f1_offset, _ = raw.entry(b"\xe51      TXT")
        raw.set_entry_field(f1_offset, "attribute", 0x28)  # a label with the archive bit counts
        erased = [e for _, e in raw.entries() if e.name11[:1] == b"\xe5"]
        self.assertEqual(set(e.attribute for e in erased), {0x08, 0x0F, 0x10, 0x20, 0x28})
        _, f1 = raw.entry(b"\xe51      TXT")

        # The answers run out at the first question, which ends the run like Ctrl-C, with 1.
        r = v.rx("A:\\*.*")
        self.assertOutput(r, summary("A:\\", "*.*", 2, 2) + EXPLAIN_ASKED + listing(f1) +
                          YES_NO + CRLF, 1)

    def test_entries_after_the_end_mark_are_not_looked_at(self):
        v = self.volume({"A.TXT": data(10, 1), "B.TXT": data(10, 2), "C.TXT": data(10, 3)})
        v.erase("C.TXT")
        offset, _ = v.raw.entry(b"B       TXT")
        v.raw.write(offset, b"\x00")
        before = v.bytes()
        r = v.rx("A:", "/A")
        self.assertOutput(r, summary("A:\\", "*.*", 0))
        self.assertEqual(v.bytes(), before)

    def test_nothing_erased_or_nothing_revivable_ends_after_the_count(self):
        v = self.volume({"A.TXT": data(10, 1)})
        self.assertOutput(v.rx("A:\\", "/A"), summary("A:\\", "*.*", 0))
        v2 = self.volume({"SUB/": None, "A.TXT": data(10, 1)})
        v2.erase("A.TXT")
        v2.copy("SUB/B.TXT", data(10, 2))
        before = v2.bytes()
        self.assertOutput(v2.rx("A:", "/A"), summary("A:\\", "*.*", 1, 0))
        self.assertEqual(v2.bytes(), before)

    def test_counts_are_written_with_thousands_separators(self):
        # A root of 1,024 slots holding 1,000 erased empty files: none can be given back.
        v = self.volume()
        subprocess.run([h.require_tool("mkfs.fat"), "-C", "-F", "12", "-r", "1024", v.path + ".new",
                        "1440"], check=True, stdout=subprocess.DEVNULL)
        os.replace(v.path + ".new", v.path)
        raw = v.raw
        self.assertGreaterEqual(raw.root_entries, 1000)
        base = raw.sector_offset(raw.first_root_sector)
        raw.write(base, b"".join(b"\xe5" + (b"F%06d" % i) + b"TXT\x20" + bytes(20)
                                 for i in range(1000)))
        before = v.bytes()
        self.assertOutput(v.rx("A:", "/A"), b"Directory of A:\\\r\n"
                          b"   Erased file specification: *.*\r\n"
                          b"   Number of erased files: 1,000\r\n"
                          b"   Number that can be Revivexed: 0\r\n")
        self.assertEqual(v.bytes(), before)

    def test_the_spec_gives_the_directory_and_the_pattern(self):
        v = self.volume({"SUB/": None, "FOO.TXT": data(10, 1), "BAR.TXT": data(10, 2),
                         "BAZ.DOC": data(10, 3), "QQ": data(10, 4), "ABC.TXT": data(10, 5),
                         "SUB/IN.DAT": data(10, 6), "SUB/OUT.TXT": data(10, 7),
                         "KEEP.TXT": data(10, 8)})
        v.erase("FOO.TXT", "BAR.TXT", "BAZ.DOC", "QQ", "ABC.TXT", "SUB/IN.DAT", "SUB/OUT.TXT")
        # spec, directory shown, file part shown, erased count, first character given
        cases = [
            ("A:", "A:\\", "*.*", 5, False),
            ("A:\\", "A:\\", "*.*", 5, False),
            ("A:*.TXT", "A:\\", "*.TXT", 3, False),
            ("A:\\FOO.TXT", "A:\\", "FOO.TXT", 1, True),
            ("a:\\foo.txt", "A:\\", "FOO.TXT", 1, True),
            ("A:?A?.*", "A:\\", "?A?.*", 2, False),
            ("A:B*", "A:\\", "B*.*", 5, True),
            ("A:.TXT", "A:\\", "*.TXT", 3, False),
            ("A:QQ", "A:\\", "QQ.*", 1, True),
            ("A:\\SUB", "A:\\SUB", "*.*", 2, False),
            ("a:\\sub\\", "A:\\SUB", "*.*", 2, False),
            ("A:\\SUB\\..", "A:\\", "*.*", 5, False),
            ("A:\\SUB\\*.DAT", "A:\\SUB", "*.DAT", 1, False),
            ("A:\\SUB\\.\\O*", "A:\\SUB", "O*.*", 2, True),
            ("A:\\+OO.TXT", "A:\\", "+OO.TXT", 1, False),  # no name begins with '+'
        ]
        for spec, directory, part, count, first_given in cases:
            with self.subTest(spec=spec):
                r = v.copy_of().rx(spec)  # no answers: the first question ends the run, with 1
                expected = summary(directory, part, count, count)
                if not first_given:
                    expected += EXPLAIN_ASKED
                self.assertTrue(r.stdout.startswith(expected), r.stdout)
                ran_out = not first_given
                self.assertEqual((r.code, r.stderr), (1, TITLE_LINE + RAN_OUT) if ran_out else (0, TITLE_LINE))


class RefusalTest(RxCase):
    def test_bad_specs_drives_and_help(self):
        v = self.volume({"F.TXT": data(10, 1)})
        host = tempfile.mkdtemp(dir=self.work)
        cases = [
            (["Q:\\*.*"], b"Invalid drive specification" + CRLF, 1),
            ([], b"This program won't work on a network drive" + CRLF, 1),
            (["C:\\*.*"], b"This program won't work on a network drive" + CRLF, 1),
            (["A:\\NOSUCH\\*.*"], b"Directory not found A:\\NOSUCH\\" + CRLF, 1),
            (["A:\\F.TXT\\*.*"], b"Directory not found A:\\F.TXT\\" + CRLF, 1),
            (["?"], USAGE, 0),
            (["/help"], USAGE, 0),
            (["A:", "/HELP"], USAGE, 0),
        ]
        before = v.bytes()
        for args, expected, code in cases:
            with self.subTest(args=args):
                r = h.run(RX, args, drives={"A": v.path, "C": host})
                self.assertOutput(r, expected, code)
        self.assertEqual(v.bytes(), before)

    def test_unreadable_fat_and_directories(self):
        v = self.volume({"SUB/": None, "SUB/X.TXT": data(3000, 1), "Y.TXT": data(10, 2)})
        v.erase("SUB/X.TXT", "Y.TXT")
        raw = v.raw
        sub_sector = raw.cluster_sector(raw.directory_start(b"SUB        "))
        cases = [
            ("A:\\*.*", str(raw.reserved), b"Directory not found A:\\" + CRLF),
            ("A:\\*.*", str(raw.first_root_sector), READ_ERROR),
            ("A:\\SUB\\*.*", str(sub_sector), READ_ERROR),
            ("A:\\SUB\\*.*", str(raw.first_root_sector), b"Directory not found A:\\SUB\\" + CRLF),
        ]
        before = v.bytes()
        for spec, bad, expected in cases:
            with self.subTest(spec=spec, bad=bad):
                r = v.rx(spec, "/A", bad={"A": bad})
                self.assertOutput(r, expected, 1)
        self.assertEqual(v.bytes(), before)

    def test_a_directory_whose_chain_loops_is_not_written(self):
        v = self.volume({"SUB/": None}, size_kb=1440)  # 512-byte clusters: 16 entries each
        for i in range(20):
            v.copy("SUB/F%02d.TXT" % i, data(100, i))
        v.erase("SUB/F03.TXT")
        raw = v.raw
        chain = raw.chain(raw.directory_start(b"SUB        "))
        self.assertEqual(len(chain), 2)
        raw.fat_set(chain[1], chain[0])
        before = v.bytes()
        r = v.rx("A:\\SUB\\*.*", "/A")
        self.assertOutput(r, READ_ERROR, 1)
        self.assertEqual(v.bytes(), before)


class AutomaticTest(RxCase):
    def test_smallest_first_ties_in_directory_order(self):
        files = {"BIG.DAT": data(3000, 1), "ONE.DAT": data(700, 2), "TWO.DAT": data(700, 3),
                 "TINY.DAT": data(1, 4)}
        v = self.volume(files)
        v.erase(*files)
        raw = v.raw
        entries = {name: raw.entry(b"\xe5" + name.split(".")[0][1:].ljust(7).encode() + b"DAT")[1]
                   for name in files}
        r = v.rx("A:", "/A")
        self.assertOutput(r, summary("A:\\", "*.*", 4, 4) + EXPLAIN_AUTOMATIC +
                          b"".join(automatic_turn(entries[n], "A")
                                   for n in ["TINY.DAT", "ONE.DAT", "TWO.DAT", "BIG.DAT"]))
        for name, content in files.items():
            self.assertEqual(v.read("A" + name[1:]), content)
        self.assertClean(v)

    def test_the_first_free_letter_then_digits_then_none(self):
        v = self.volume({"AFILE": data(10, 1), "BFILE": data(10, 2), "XFILE": data(10, 3)})
        v.erase("XFILE")
        self.assertEqual(v.rx("A:", "/A").code, 0)
        self.assertEqual(v.names(), ["AFILE", "BFILE", "CFILE"])
        self.assertClean(v)

        def erased_name_among(firsts):
            """A volume with the live files ?NAME.DAT for each first character and an
            erased one."""
            files = {c + "NAME.DAT": data(10, i) for i, c in enumerate(firsts)}
            files["TMP.DAT"] = data(10, 99)
            v = self.volume(files)
            v.erase("TMP.DAT")
            offset, _ = v.raw.entry(b"\xe5MP     DAT")
            v.raw.write(offset + 1, b"NAME   DAT")
            return v

        letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
        for firsts, expected in [("BCD", "A"), (letters, "0"), (letters + "012345678", "9")]:
            v = erased_name_among(firsts)
            self.assertEqual(v.rx("A:", "/A").code, 0)
            self.assertIn(expected + "NAME.DAT", v.names())
            self.assertClean(v)

        v = erased_name_among(letters + "0123456789")
        _, entry = v.raw.entry(b"\xe5NAME   DAT")
        before = v.bytes()
        r = v.rx("A:\\*.DAT", "/A")
        self.assertOutput(r, summary("A:\\", "*.DAT", 1, 1) + EXPLAIN_AUTOMATIC + listing(entry) +
                          NO_UNIQUE, 1)
        self.assertEqual(v.bytes(), before)

    def test_automatic_mode_chooses_even_when_the_spec_names_the_first_character(self):
        # No explanation lines (the spec gives the character), yet /A takes the first free
        # of A to Z: AFILE.TXT exists, so ?FILE.TXT becomes BFILE.TXT, not XFILE.TXT.
        v = self.volume({"AFILE.TXT": data(10, 1), "XFILE.TXT": data(1500, 2)})
        v.erase("XFILE.TXT")
        _, x = v.raw.entry(b"\xe5FILE   TXT")
        r = v.rx("A:XFILE.TXT", "/A")
        self.assertOutput(r, summary("A:\\", "XFILE.TXT", 1, 1) + automatic_turn(x, "B"))
        self.assertEqual(v.names(), ["AFILE.TXT", "BFILE.TXT"])
        self.assertEqual(v.read("BFILE.TXT"), data(1500, 2))
        self.assertClean(v)

    def test_clusters_of_a_file_from_its_size(self):
        # 2,048-byte clusters: 1 byte takes 1, 4,096 take 2, 2,048 take 1.
        files = {"ONE.DAT": data(1, 1), "TWO.DAT": data(4096, 2), "EXACT.DAT": data(2048, 3),
                 "MORE.DAT": data(2049, 4)}
        v = self.volume(files, size_kb=1440, sectors_per_cluster=4)
        v.erase(*files)
        self.assertEqual(v.rx("A:", "/A").code, 0)
        raw = v.raw
        for name, clusters in [("ANE     DAT", 1), ("AWO     DAT", 2), ("AXACT   DAT", 1),
                               ("AORE    DAT", 2)]:
            _, entry = raw.entry(name.encode())
            self.assertEqual(len(raw.chain(entry.start)), clusters, name)
        self.assertEqual(v.read("AWO.DAT"), files["TWO.DAT"])
        self.assertEqual(v.read("AORE.DAT"), files["MORE.DAT"])
        self.assertClean(v)

    def test_the_chain_takes_the_next_free_clusters(self):
        # 1,024-byte clusters: FILLER 2-9, X 10, Y 11; X erased; TRIP takes 10, 12 and 13.
        v = self.volume({"FILLER": data(8192, 1), "X": data(1024, 2), "Y": data(1024, 3)})
        v.erase("X")
        v.copy("TRIP.DAT", data(3000, 4))
        raw = v.raw
        self.assertEqual(raw.chain(raw.entry(b"TRIP    DAT")[1].start), [10, 12, 13])
        v.erase("TRIP.DAT")
        y_before = raw.fat_get(11)
        r = v.rx("A:", "/A")
        self.assertEqual(r.code, 0, r)
        raw = v.raw
        self.assertEqual(raw.chain(raw.entry(b"ARIP    DAT")[1].start), [10, 12, 13])
        self.assertEqual([raw.fat_get(n) for n in (10, 12, 13)], [12, 13, 0xFFFF])
        fat = raw.fat_copy(0)
        self.assertEqual((fat[19] | fat[20] << 8) >> 4, 0xFFF)  # entry 13: the high 12 bits at 19
        self.assertEqual(raw.fat_get(11), y_before)
        self.assertEqual(raw.fat_copy(0), raw.fat_copy(1))
        self.assertEqual(v.read("ARIP.DAT"), data(3000, 4))
        self.assertClean(v)

    def full_volume_with_erased_tail(self):
        """AAA.DAT (cluster 2) and B.DAT (the last two clusters) erased on a full disk,
        B.DAT claiming 3 clusters."""
        clusters = self.volume().raw.max_cluster - 1
        v = self.volume({"AAA.DAT": data(1000, 1), "FILLER": data((clusters - 3) * 1024, 2),
                         "B.DAT": data(2048, 3)})
        v.erase("AAA.DAT", "B.DAT")
        raw = v.raw
        offset, b = raw.entry(b"\xe5       DAT")
        self.assertEqual(b.start, raw.max_cluster - 1)
        self.assertEqual(raw.free_clusters(), [2, raw.max_cluster - 1, raw.max_cluster])
        raw.set_entry_field(offset, "size", 3000)
        return v

    def test_a_chain_that_runs_past_the_last_cluster_wraps_to_cluster_2(self):
        v = self.full_volume_with_erased_tail()
        raw = v.raw
        _, b = raw.entry(b"\xe5       DAT")
        r = v.rx("A:\\B.DAT", "/A")
        self.assertOutput(r, summary("A:\\", "B.DAT", 1, 1) + automatic_turn(b, "A"))
        raw = v.raw
        last = raw.max_cluster
        self.assertEqual(raw.chain(raw.entry(b"A       DAT")[1].start), [last - 1, last, 2])
        self.assertEqual(v.read("A.DAT"), data(2048, 3) + data(1000, 1)[:952])
        self.assertClean(v)

    def test_no_space_left_writes_nothing_of_that_file_and_ends_with_exit_code_1(self):
        v = self.full_volume_with_erased_tail()
        raw = v.raw
        _, aaa = raw.entry(b"\xe5AA     DAT")
        _, b = raw.entry(b"\xe5       DAT")
        r = v.rx("A:\\*.DAT", "/A")
        self.assertOutput(r, summary("A:\\", "*.DAT", 2, 2) + EXPLAIN_AUTOMATIC +
                          automatic_turn(aaa, "A") + listing(b) + b"\r" + revived(b, "A") +
                          b"' Revivexed." + NO_SPACE, 1)
        raw = v.raw
        self.assertEqual(raw.entry(b"\xe5       DAT")[1].start, raw.max_cluster - 1)
        self.assertEqual([raw.fat_get(raw.max_cluster - 1), raw.fat_get(raw.max_cluster)], [0, 0])
        self.assertEqual(v.read("AAA.DAT"), data(1000, 1))
        self.assertClean(v)

    def test_a_size_larger_than_the_disk(self):
        v = self.volume({"HUGE.DAT": data(1000, 1)})
        v.erase("HUGE.DAT")
        raw = v.raw
        offset, _ = raw.entry(b"\xe5UGE    DAT")
        raw.set_entry_field(offset, "size", 0xFFFFFFFF)
        _, huge = raw.entry(b"\xe5UGE    DAT")
        before = v.bytes()
        r = v.rx("A:", "/A")
        self.assertIn(b"   ?uge.dat    4,294,967,295 bytes", listing(huge))
        self.assertOutput(r, summary("A:\\", "*.*", 1, 1) + EXPLAIN_AUTOMATIC +
                          automatic_turn(huge, "A")[:-2] + NO_SPACE, 1)
        self.assertEqual(v.bytes(), before)

    def test_start_clusters_beyond_the_last_cluster(self):
        v = self.volume({"P.DAT": data(10, 1), "Q.DAT": data(10, 2), "R.DAT": data(10, 3)})
        v.erase("P.DAT", "Q.DAT", "R.DAT")
        raw = v.raw
        entries = [(o, e) for o, e in raw.entries() if e.name11[:1] == b"\xe5"]
        raw.set_entry_field(entries[0][0], "start", raw.max_cluster + 1)
        raw.set_entry_field(entries[1][0], "start", 0xFFFF)
        raw = v.raw
        p, q, rr = [e for _, e in raw.entries()[:3]]
        r = v.rx("A:", "/A")
        self.assertOutput(r, summary("A:\\", "*.*", 3, 1) + EXPLAIN_AUTOMATIC +
                          automatic_turn(rr, "A") + listing(p) + NOT_POSSIBLE +
                          listing(q) + NOT_POSSIBLE)
        self.assertEqual(v.read("A.DAT"), data(10, 3))

    def test_two_erased_files_that_share_a_start_cluster(self):
        # The long name needs two slots, so B lands after Z.DAT, on A.DAT's cluster.
        v = self.volume({"A.DAT": data(500, 1), "Z.DAT": data(10, 2)})
        v.erase("A.DAT")
        v.copy("Long name b.dat", data(3000, 3), vfat=True)
        v.erase("Long name b.dat", vfat=True)
        raw = v.raw
        erased = [e for _, e in raw.entries() if e.name11[:1] == b"\xe5" and e.attribute != 0x0F]
        self.assertEqual(len(erased), 2)
        a, b = erased
        self.assertEqual(a.start, b.start)
        r = v.rx("A:", "/A")
        self.assertOutput(r, summary("A:\\", "*.*", 2, 2) + EXPLAIN_AUTOMATIC +
                          automatic_turn(a, "A") + listing(b, "Long name b.dat") + NOT_POSSIBLE)
        # The long-named file was written over A.DAT's cluster.
        self.assertEqual(v.read("A.DAT"), data(500, 3))
        self.assertEqual(v.names(), ["A.DAT", "Z.DAT"])
        self.assertClean(v)

    def test_a_long_named_file_comes_back_under_its_long_name(self):
        # The checksum of the long-name entries gives the short name's first character.
        v = self.volume({"KEEP.TXT": data(10, 1)})
        v.copy("Report for 2024.txt", data(5000, 2), vfat=True)
        v.erase("Report for 2024.txt", vfat=True)
        raw = v.raw
        (short,) = [e for _, e in raw.entries() if e.name11[:1] == b"\xe5" and e.attribute != 0x0F]
        r = v.rx("A:", "/A")
        self.assertOutput(r, summary("A:\\", "*.*", 1, 1) + EXPLAIN_AUTOMATIC +
                          automatic_turn(short, "R", "Report for 2024.txt"))
        self.assertEqual(v.names(), ["KEEP.TXT", "Report for 2024.txt"])
        self.assertEqual(v.read("Report for 2024.txt"), data(5000, 2))
        self.assertEqual(v.read("R" + display_name(short.name11)[1:].decode()), data(5000, 2))
        longs = [e for _, e in v.raw.entries() if e.attribute == 0x0F]
        self.assertEqual([e.name11[:1] for e in longs], [b"\x42", b"\x01"])
        self.assertClean(v)

    def test_a_long_name_across_two_directory_sectors(self):
        # 14 files take slots 0-13; the long name's three parts take 14-16, its entry 17: the
        # parts lie in sectors 0 and 1 of the root, and only those two are written.
        v = self.volume({"K%02d.TXT" % i: data(10, i) for i in range(14)})
        v.copy("A name in three parts, too.txt", data(4000, 20), vfat=True)
        v.erase("A name in three parts, too.txt", vfat=True)
        raw = v.raw
        slots = [o for o, e in raw.entries()]
        self.assertEqual([raw.slot(o).attribute for o in slots[14:18]], [0x0F, 0x0F, 0x0F, 0x20])
        before = v.bytes()
        r = v.rx("A:", "/A")
        self.assertEqual((r.code, r.stdout.count(b"' Revivexed.")), (0, 1), r)
        self.assertIn("A name in three parts, too.txt", v.names())
        self.assertEqual(v.read("A name in three parts, too.txt"), data(4000, 20))
        after = v.bytes()
        root = raw.sector_offset(raw.first_root_sector)
        changed = [i // 512 for i in range(len(before)) if before[i] != after[i] and
                   root <= i < root + raw.root_sectors * 512]
        self.assertEqual(sorted(set(changed)), [root // 512, root // 512 + 1])
        self.assertClean(v)

    def test_a_fragmented_file_gets_the_clusters_after_its_start(self):
        # 1,024-byte clusters: A 2-3, C 5-7; D took B's cluster 4 and then 8 and 9.
        v = self.volume({"A.DAT": data(1500, 1), "B.DAT": data(600, 2), "C.DAT": data(3000, 3)})
        v.erase("B.DAT")
        v.copy("D.DAT", data(3000, 4))
        raw = v.raw
        self.assertEqual(raw.chain(raw.entry(b"D       DAT")[1].start), [4, 8, 9])
        v.erase("C.DAT", "D.DAT")
        raw = v.raw
        _, d = raw.entry(b"\xe5       DAT")
        c = [e for _, e in raw.entries() if e.name11[:1] == b"\xe5"][1]
        r = v.rx("A:", "/A")
        self.assertOutput(r, summary("A:\\", "*.*", 2, 2) + EXPLAIN_AUTOMATIC +
                          automatic_turn(d, "B") + listing(c) + NOT_POSSIBLE)
        raw = v.raw
        self.assertEqual(raw.chain(raw.entry(b"B       DAT")[1].start), [4, 5, 6])
        self.assertEqual(v.read("B.DAT"), (data(1024, 4) + data(2048, 3))[:3000])
        self.assertClean(v)

    def test_a_subdirectory_of_several_clusters(self):
        # 512-byte clusters, 16 entries each.  mcopy grows the directory after the data of the
        # files, so its chain is its first cluster and then a run of consecutive ones.
        v = self.volume({"SUB/": None}, size_kb=1440)
        contents = {"F%02d.DAT" % i: data(100 + 97 * i, i) for i in range(40)}
        v.copy_many("SUB", contents)
        erased = sorted(contents)[::2]
        v.erase(*["SUB/" + n for n in erased])
        chain = v.raw.chain(v.raw.directory_start(b"SUB        "))
        self.assertEqual(len(chain), 3)
        self.assertNotEqual(chain[1], chain[0] + 1)
        self.assertEqual(chain[2], chain[1] + 1)
        r = v.rx("A:\\SUB", "/A")
        self.assertEqual(r.code, 0, r)
        self.assertTrue(r.stdout.startswith(summary("A:\\SUB", "*.*", 20, 20)))
        for name in erased:
            self.assertEqual(v.read("SUB/A" + name[1:]), contents[name])
        self.assertEqual(len(v.names("/SUB")), 40)
        self.assertClean(v)

    def test_fat16(self):
        files = {"F%d.BIN" % i: data(5000 * i + 1, i) for i in range(1, 6)}
        v = self.volume(files, size_kb=16384, fat_bits=16)
        self.assertTrue(v.raw.fat16)
        v.erase(*list(files)[1:4])
        r = v.rx("A:\\*.BIN", "/A")
        self.assertEqual(r.code, 0, r)
        for name in list(files)[1:4]:
            self.assertEqual(v.read("A" + name[1:]), files[name])
        self.assertClean(v)


class DiskAfterEachFileTest(RxCase):
    """After each file it gives back, RX leaves the disk as writing every FAT copy whole and
    the whole directory would: the model below follows the restorations on the image's own
    bytes (the chain from the start cluster through the next free clusters, every FAT copy
    made copy 0's, the first character put back), and the image after k answered files is
    compared with it, byte for byte, for every k."""

    def model(self, v, directory):
        """The images after each restoration, in the order RX makes them, for answers "yq"."""
        work = tempfile.mkdtemp(dir=self.work)
        path = os.path.join(work, "model.img")
        shutil.copyfile(v.path, path)
        raw = rawfat.RawFat(path)
        start = raw.directory_start(rawfat.name11(directory)) if directory else 0
        erased = [(o, e) for o, e in raw.entries(start) if e.erased and e.attribute & 0x18 == 0]
        order = sorted(erased, key=lambda oe: oe[1].size)  # stable: ties in directory order
        fat_copy = raw.fat_copy(0)
        for copy in range(1, raw.fat_count):  # the first write puts every copy in line
            raw.write(raw.sector_offset(raw.fat_copy_sector(copy)), fat_copy)
        images = [v.bytes()]
        for offset, entry in order:
            entries = raw.fat_entries()
            if not 2 <= entry.start <= raw.max_cluster or entries[entry.start] != 0:
                continue
            count = -(-entry.size // raw.cluster_bytes)
            chain, cluster = [], entry.start
            while len(chain) < count:
                if entries[cluster] == 0:
                    chain.append(cluster)
                cluster = 2 if cluster == raw.max_cluster else cluster + 1
            for here, after in zip(chain, chain[1:] + [0xFFFF]):
                raw.fat_set(here, after)
            raw.write(offset, b"Q")
            with open(path, "rb") as f:
                images.append(f.read())
        return images

    def test_the_image_after_each_file(self):
        volumes = [(dict(size_kb=720, sectors_per_cluster=2), ""),
                   (dict(size_kb=16384, fat_bits=16, sectors_per_cluster=1), "SUB")]
        for options, directory in volumes:
            with self.subTest(**options):
                v = self.volume({"SUB/": None} if directory else None, **options)
                place = directory + "/" if directory else ""
                names = ["X%03d.DAT" % i for i in range(14)]
                for i, name in enumerate(names):
                    v.copy(place + name, data(1 + (i * 977) % 4000, i))
                v.erase(*[place + n for n in names[::2]])
                v.copy(place + "NEW.DAT", data(2500, 99))  # takes some erased clusters
                v.erase(*[place + n for n in names[1::4]])
                raw = v.raw
                raw.write(raw.sector_offset(raw.fat_copy_sector(1) + raw.fat_sectors - 1) + 5, b"\x77")
                images = self.model(v, directory)
                self.assertGreater(len(images), 5)
                for k, expected in enumerate(images):
                    twin = v.copy_of()
                    r = twin.rx("A:\\" + directory, keys=b"yq" * k)
                    self.assertEqual(r.stdout.count(b"' Revivexed."), k)
                    self.assertTrue(twin.bytes() == expected, "the image after %d files" % k)
                self.assertClean(twin)


class FailureTest(RxCase):
    def test_a_fat_copy_that_cannot_be_written(self):
        v = self.volume({"A.DAT": data(1500, 1)})
        v.erase("A.DAT")
        raw = v.raw
        _, a = raw.entry(b"\xe5       DAT")
        second_copy = raw.reserved + raw.fat_sectors
        r = v.rx("A:", "/A", bad={"A": str(second_copy)})
        self.assertOutput(r, summary("A:\\", "*.*", 1, 1) + EXPLAIN_AUTOMATIC +
                          automatic_turn(a, "A"), 1)
        raw = v.raw
        self.assertEqual(raw.chain(raw.entry(b"A       DAT")[1].start), [2, 3])
        self.assertEqual(raw.fat_get(2, copy=1), 0)

    def test_a_directory_that_cannot_be_written(self):
        v = self.volume({"A.DAT": data(1500, 1), "B.DAT": data(10, 2)})
        v.erase("A.DAT", "B.DAT")
        raw = v.raw
        _, a = raw.entry(b"\xe5       DAT")
        os.chmod(v.work, 0o755)
        os.chmod(self.work, 0o755)
        os.chmod(v.path, 0o444)
        before = v.bytes()
        command = [RX, "A:", "/A"]
        if os.geteuid() == 0:
            # root may write a read-only file: run as nobody, who may not.
            command = [h.require_tool("setpriv"), "--reuid=65534", "--regid=65534",
                       "--clear-groups", "--"] + command
        proc = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              env=h.clean_environment({"A": v.path}), stdin=subprocess.DEVNULL)
        r = h.Result(proc.returncode, proc.stdout, proc.stderr)
        # B.DAT (10 bytes) comes first; the failed FAT copies set the exit code.
        _, b = [x for x in raw.entries() if x[1].name11 == b"\xe5       DAT"][1]
        self.assertOutput(r, summary("A:\\", "*.*", 2, 2) + EXPLAIN_AUTOMATIC + listing(b) +
                          b"\r" + revived(b, "A") + b"' Revivexed." + WRITE_ERROR, 1)
        self.assertEqual(v.bytes(), before)


class InteractiveTest(RxCase):
    def one_erased(self, extra=None):
        files = {"AFILE.TXT": data(10, 1), "XFILE.TXT": data(1500, 2)}
        files.update(extra or {})
        v = self.volume(files)
        v.erase("XFILE.TXT")
        _, x = v.raw.entry(b"\xe5FILE   TXT")
        return v, x

    def test_answers(self):
        cases = [
            # spec, keys, what follows the listing, the names afterwards
            ("A:*.TXT", "yq", YES_NO + b"Y" + ASK + clear_line(77) + b"'qfile.txt' Revivexed." + CRLF,
             [b"AFILE   TXT", b"QFILE   TXT"]),
            ("A:*.TXT", "Yq", YES_NO + b"Y" + ASK + clear_line(77) + b"'qfile.txt' Revivexed." + CRLF,
             [b"AFILE   TXT", b"QFILE   TXT"]),
            ("A:*.TXT", "n", YES_NO + b"N" + clear_line(40), [b"AFILE   TXT"]),
            ("A:*.TXT", "x", YES_NO + b"X" + clear_line(40), [b"AFILE   TXT"]),
            ("A:*.TXT", "ya", YES_NO + b"Y" + ASK + clear_line(77) + b"'afile.txt" + IN_USE + ASK +
             CRLF, [b"AFILE   TXT"]),
            ("A:*.TXT", h.keys("y", "<Esc>"), YES_NO + b"Y" + ASK + clear_line(55), [b"AFILE   TXT"]),
            ("A:*.TXT", h.keys("y", "<F10>"), YES_NO + b"Y" + ASK + clear_line(55), [b"AFILE   TXT"]),
            # The end of the answers reads as Ctrl-C: at the prompt, at the question.
            ("A:*.TXT", "y", YES_NO + b"Y" + ASK + CRLF, [b"AFILE   TXT"]),
            ("A:*.TXT", "", YES_NO + CRLF, [b"AFILE   TXT"]),
            # A Ctrl-C typed ahead stops the run at the next character written.
            ("A:*.TXT", h.keys("y", "<Ctrl-C>"), YES_NO + b"^C" + CRLF, [b"AFILE   TXT"]),
            ("A:*.TXT", h.keys("<Up>"), YES_NO + CRLF, [b"AFILE   TXT"]),
            # Refused at the prompt: a blank, '.', ':', a control character, a cursor key.
            ("A:*.TXT", h.keys("y", " ", ".", ":", "\x01", "<Up>", "=", "<F1>", "z"),
             YES_NO + b"Y" + (ASK + BELL) * 7 + ASK + clear_line(77) + b"'zfile.txt' Revivexed." +
             CRLF, [b"AFILE   TXT", b"ZFILE   TXT"]),
            # And the wildcards and DEL, which no DOS name may hold either.
            ("A:*.TXT", h.keys("y", "*", "?", "\x7f", "z"),
             YES_NO + b"Y" + (ASK + BELL) * 3 + ASK + clear_line(77) + b"'zfile.txt' Revivexed." +
             CRLF, [b"AFILE   TXT", b"ZFILE   TXT"]),
            ("A:*.TXT", h.keys("y", "\xe9"), YES_NO + b"Y" + ASK + clear_line(77) +
             b"'\xe9file.txt' Revivexed." + CRLF, [b"AFILE   TXT", b"\xe9FILE   TXT"]),
            # The first character from the spec: no question while that name is free.
            ("A:XFILE.TXT", "", clear_line(77) + b"'xfile.txt' Revivexed." + CRLF,
             [b"AFILE   TXT", b"XFILE   TXT"]),
            ("A:\\xfile.*", "", clear_line(77) + b"'xfile.txt' Revivexed." + CRLF,
             [b"AFILE   TXT", b"XFILE   TXT"]),
            ("A:AFILE.TXT", "b", clear_line(77) + b"'afile.txt" + IN_USE + ASK + clear_line(77) +
             b"'bfile.txt' Revivexed." + CRLF, [b"AFILE   TXT", b"BFILE   TXT"]),
            ("A:AFILE.TXT", h.keys("<Esc>"), clear_line(77) + b"'afile.txt" + IN_USE + ASK +
             clear_line(55), [b"AFILE   TXT"]),
        ]
        # The answers that run out before a question: no answer, the run ends with 1.
        ran_out = [("A:*.TXT", "ya"), ("A:*.TXT", "y"), ("A:*.TXT", "")]
        for spec, keys, after, names in cases:
            with self.subTest(spec=spec, keys=keys):
                v, x = self.one_erased()
                unanswered = (spec, keys) in ran_out
                if isinstance(keys, str):
                    keys = keys.encode("latin-1")
                r = v.rx(spec, keys=keys)
                part = spec.split(":")[1].lstrip("\\").upper()
                if "." not in part:
                    part += ".*"
                explain = b"" if part[0] not in "*?" else EXPLAIN_ASKED
                # A break ends the run with 130, whatever the exit code was.
                code = 130 if after.endswith(b"^C" + CRLF) else 1 if unanswered else 0
                self.assertOutput(r, summary("A:\\", part, 1, 1) + explain + listing(x) + after, code)
                self.assertEqual(r.stderr, TITLE_LINE + (RAN_OUT if unanswered else b""))
                self.assertEqual(v.live_names(), names)
                self.assertClean(v)

    def test_a_long_name_offers_its_first_character(self):
        # "Holiday photo.jpg" is HOLIDA~1.JPG: the checksum of its long-name entries gives H.
        cases = [
            # keys, what follows the listing, the long name back
            (h.keys("y", "<Enter>"), YES_NO + b"Y" + offer("H") + clear_line(77) +
             b"'holida~1.jpg' Revivexed." + CRLF, True),
            (h.keys("y", "h"), YES_NO + b"Y" + offer("H") + clear_line(77) +
             b"'holida~1.jpg' Revivexed." + CRLF, True),
            # Another character gives the short name alone, as the long name's checksum is H's.
            (h.keys("y", "q"), YES_NO + b"Y" + offer("H") + clear_line(77) +
             b"'qolida~1.jpg' Revivexed." + CRLF, False),
            (h.keys("y", "<Esc>"), YES_NO + b"Y" + offer("H") + clear_line(60), False),
            (h.keys("n"), YES_NO + b"N" + clear_line(40), False),
        ]
        for keys, after, long_back in cases:
            with self.subTest(keys=keys):
                v = self.volume({"KEEP.TXT": data(10, 1)})
                v.copy("Holiday photo.jpg", data(3000, 2), vfat=True)
                v.erase("Holiday photo.jpg", vfat=True)
                (_, x), = [(o, e) for o, e in v.raw.entries() if e.name11 == b"\xe5OLIDA~1JPG"]
                r = v.rx("A:", keys=keys)
                self.assertOutput(r, summary("A:\\", "*.*", 1, 1) + EXPLAIN_ASKED +
                                  listing(x, "Holiday photo.jpg") + after)
                self.assertEqual("Holiday photo.jpg" in v.names(), long_back)
                if long_back:
                    self.assertEqual(v.read("Holiday photo.jpg"), data(3000, 2))
                self.assertClean(v)

    def test_long_names_that_do_not_check_out_give_the_short_name_alone(self):
        def part_bytes(v):
            return [o for o, e in v.raw.entries() if e.attribute == 0x0F]

        def checksum(v, offsets):
            v.raw.write(offsets[-1] + 13, b"\x00")  # the part next to the entry: another file's

        def hole(v, offsets):
            v.raw.write(offsets[0] + 1, b"\x00\x00\x41\x00")  # the name ends, then goes on

        def live_twin(v, offsets):
            # "Holiday photo.jpx", written first, becomes "holiday PHOTO.JPG".
            (top,) = [o for o, e in v.raw.entries() if e.attribute == 0x0F and e[0] == 0x42]
            v.raw.write(top + 1, ".JPG".encode("utf-16-le"))
            v.raw.write(top + 32 + 1, "holid".encode("utf-16-le"))
            v.raw.write(top + 32 + 14, "ay PHO".encode("utf-16-le"))
            v.raw.write(top + 32 + 28, "TO".encode("utf-16-le"))

        def taken_first(v, offsets):
            v.raw.write(v.raw.entry(b"XOLIDA~1JPG")[0], b"H")  # the checksum's character is taken

        # what, the spoiling, the first character taken, files written first, the long name
        # shown (it checks out, but its short name is taken)
        cases = [("a part with another checksum", checksum, "A", [], False),
                 ("a top part that is neither full nor ends the name", hole, "A", [], False),
                 ("a live file with that long name", live_twin, "A", ["Holiday photo.jpx"], False),
                 ("a live file with that short name", taken_first, "A", ["XOLIDA~1.JPG"], True)]
        for what, spoil, first, others, shown in cases:
            with self.subTest(what):
                v = self.volume({"KEEP.TXT": data(10, 1)})
                for other in others:
                    v.copy(other, data(20, 3), vfat="~" not in other)
                v.copy("Holiday photo.jpg", data(3000, 2), vfat=True)
                v.erase("Holiday photo.jpg", vfat=True)
                spoil(v, [o for o in part_bytes(v) if v.raw.slot(o)[0] == 0xE5])
                offset, x = [(o, e) for o, e in v.raw.entries() if e.name11 == b"\xe5OLIDA~1JPG"][0]
                longs_before = [v.raw.slot(o) for o in part_bytes(v)]
                r = v.rx("A:", "/A")
                self.assertEqual(r.code, 0, r)
                self.assertEqual(b"87  Holiday photo.jpg" + CRLF in r.stdout, shown)
                self.assertIn(b"'" + first.lower().encode() + b"olida~1.jpg' Revivexed.", r.stdout)
                self.assertEqual(v.raw.slot(offset).name11, first.encode() + b"OLIDA~1JPG")
                self.assertNotIn("Holiday photo.jpg", v.names())
                erased_parts = [e for e in longs_before if e.name11[:1] == b"\xe5"]
                self.assertEqual([v.raw.slot(e.offset) for e in erased_parts], erased_parts)
                self.assertClean(v)

    def test_the_report_waits_for_a_key_after_each_file(self):
        v = self.volume({"SUB/": None, "A.DAT": data(500, 1), "B.DAT": data(600, 2),
                         "C.DAT": data(700, 3)})
        v.erase("B.DAT")
        v.copy("SUB/NEW.DAT", data(600, 4))  # takes B.DAT's clusters
        v.erase("A.DAT", "C.DAT")
        raw = v.raw
        a, b, c = [e for _, e in raw.entries()[1:4]]
        # A comes first; after it C, whose clusters are free; B is left.
        keys = b"yqyr "
        r = v.rx("A:", keys=keys)
        self.assertOutput(r, summary("A:\\", "*.*", 3, 2) + EXPLAIN_ASKED +
                          listing(a) + YES_NO + b"Y" + ASK + clear_line(77) +
                          b"'q.dat' Revivexed." + CRLF +
                          listing(c) + YES_NO + b"Y" + ASK + clear_line(77) +
                          b"'r.dat' Revivexed." + CRLF +
                          listing(b) + NOT_POSSIBLE + PRESS_ANY_KEY + CRLF)
        self.assertEqual(v.names(), ["Q.DAT", "R.DAT", "SUB"])
        self.assertClean(v)
        # Ctrl-C (or the end of the answers, which gives 1) while waiting for the key ends the run.
        v.erase("Q.DAT")
        r = v.rx("A:\\*.DAT", keys=b"n")
        _, q = v.raw.entry(b"\xe5       DAT")
        self.assertOutput(r, summary("A:\\", "*.DAT", 2, 1) + EXPLAIN_ASKED + listing(q) +
                          YES_NO + b"N" + clear_line(40) + listing(b) + NOT_POSSIBLE +
                          PRESS_ANY_KEY + CRLF, 1)


class TerminalTest(RxCase):
    """The questions answered in a real terminal, where keys come as the terminal's bytes
    and escape sequences."""

    def test_answers_typed_in_a_terminal(self):
        v = self.volume({"AFILE.TXT": data(10, 1), "XFILE.TXT": data(1500, 2),
                         "YFILE.TXT": data(2500, 3)})
        v.erase("XFILE.TXT", "YFILE.TXT")
        env = h.clean_environment({"A": v.path})
        with h.Tmux([RX, "A:\\*.TXT"], env=env, cwd=self.work) as t:
            t.wait_for("?file.txt        1,500 bytes")
            t.wait_for("Revivex this file (Y/N) ?")
            t.type("y")
            t.wait_for("Enter the first character of the filename:")
            t.type("a")  # AFILE.TXT exists
            t.wait_for("Please choose a different first character.")
            t.type("q")
            t.wait_for("'qfile.txt' Revivexed.")
            t.wait_for("?file.txt        2,500 bytes")
            t.wait_for("Revivex this file (Y/N) ?")  # the first one is written over
            t.type("y")
            t.wait_for("Enter the first character of the filename:")
            t.send("F10")
            pane = t.wait_for("[exit 0]")
        self.assertNotIn("'yfile", pane)
        self.assertNotIn("Enter the first character", pane)  # F10 cleared the prompt
        self.assertEqual(v.live_names(), [b"AFILE   TXT", b"QFILE   TXT"])
        self.assertClean(v)


if __name__ == "__main__":
    h.main()
