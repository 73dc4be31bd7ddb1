"""RX on exFAT volumes: made by mkfs.exfat, files written and deleted through exfat-fuse on a
loop device (which keeps a file contiguous and frees its clusters in the bitmap), and
deletions that keep the FAT chain of a chained file made by editing the image as other
deleters leave it.  RX run as a user runs it: the whole name shown, no first character asked
for, the file given back byte-exact under its name and fsck.exfat -n clean after every run;
nothing given back whose clusters are not known to be its own."""

import os
import re
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "harness"))
sys.path.insert(0, os.path.dirname(__file__))
import dosharness as h  # noqa: E402
import exfat  # noqa: E402
from rawexfat import RawExfat  # noqa: E402
from rxtext import (CRLF, NOT_POSSIBLE, PRESS_ANY_KEY, YES_NO, WRITE_ERROR, clear_line,  # noqa: E402
                    commas, date_text, summary, time_text)

PROGRAMS = h.program_arguments(["rx", "nq"])
RX = os.path.abspath(PROGRAMS["rx"])
NQ = os.path.abspath(PROGRAMS["nq"])
TITLE = b"RX-Revivex, Quennet Issue, "


data = h.seeded_data


def shown(name):
    return name.encode("cp437", errors="replace")


def listing(s):
    size = commas(s.data_length)
    size = size.rjust(10) if len(size) <= 10 else "*" * 10
    return (CRLF + b"   " + shown(s.name).ljust(12) + size.encode() + b" bytes  "
            + time_text(s.modified & 0xFFFF).encode() + b"  " + date_text(s.modified >> 16).encode() + CRLF)


def automatic_turn(s):
    return listing(s) + b"\r'" + shown(s.name) + b"' Revivexed." + CRLF


def refused(sets, automatic=True):
    out = b""
    for s in sets:
        out += listing(s) + NOT_POSSIBLE
        if not automatic:
            out += PRESS_ANY_KEY + CRLF
    return out


class ExfatRxCase(unittest.TestCase):
    def setUp(self):
        reason = exfat.fuse_usable()
        if reason:
            self.skipTest(reason)
        self.work = self.enterContext(h.temp_drive({}))

    def volume(self, size=64 << 20, **options):
        return exfat.make_volume(os.path.join(self.work, "card.img"), size, **options)

    def write(self, vol, files, delete=(), mkdirs=()):
        with exfat.mounted(vol) as root:
            for d in mkdirs:
                os.mkdir(os.path.join(root, d))
            for name, content in files:
                with open(os.path.join(root, name), "wb") as f:
                    f.write(content)
            for name in delete:
                path = os.path.join(root, name)
                (os.rmdir if os.path.isdir(path) else os.remove)(path)

    def rx(self, vol, args, keys=b""):
        r = h.run(RX, args, drives={"A": vol.setting}, keys=keys, timeout=300)
        self.assertTrue(r.stderr.startswith(TITLE), r.stderr)
        return r

    def assert_clean(self, vol):
        code, report = exfat.fsck(vol)
        self.assertEqual(code, 0, report)
        return report

    def assert_files(self, vol, files):
        with exfat.mounted(vol) as root:
            for name, content in files.items():
                with open(os.path.join(root, name), "rb") as f:
                    self.assertEqual(f.read(), content, name)

    def erased(self, vol, first=None):
        raw = RawExfat(vol)
        return [s for s in raw.sets(first or raw.root_cluster) if s.erased]

    def in_turn_order(self, sets):
        return sorted(sets, key=lambda s: s.data_length)


class Automatic(ExfatRxCase):
    def test_erased_files_come_back_whole_under_their_names(self):
        for what, options in exfat.TOOL_VOLUMES:
            with self.subTest(what):
                vol = self.volume(**options)
                files = [("Holiday photo 001.jpg", data(150000, 1)), ("kept.txt", data(5000, 2)),
                         ("a.txt", data(1, 3)), ("Ünïcødé ☃ notes.txt", data(70000, 4)),
                         ("empty.dat", b""), ("LAST.BIN", data(300000, 5))]
                self.write(vol, files, delete=["Holiday photo 001.jpg", "a.txt", "Ünïcødé ☃ notes.txt",
                                               "empty.dat", "LAST.BIN"])
                erased = self.erased(vol)
                self.assertEqual(len(erased), 5)
                r = self.rx(vol, ["A:\\*.*", "/A"])
                expected = summary("A:\\", "*.*", 5, 5) + b"".join(
                    automatic_turn(s) for s in self.in_turn_order(erased))
                self.assertEqual(r.stdout, expected)
                self.assertEqual(r.code, 0)
                self.assert_clean(vol)
                self.assert_files(vol, dict(files))
                os.remove(vol.image)

    def test_a_chain_kept_in_the_fat_is_followed_and_a_cleared_one_refused(self):
        vol = self.volume(cluster_bytes=4096)
        kept_chain, cleared, broken = data(20000, 1), data(30000, 2), data(12000, 3)
        self.write(vol, [("kept chain.bin", kept_chain), ("cleared.bin", cleared), ("broken.bin", broken)])
        raw = RawExfat(vol)
        sets = {s.name: s for s in raw.sets(raw.root_cluster)}
        for s in sets.values():
            raw.make_chained(s)
        cleared_clusters = sets["cleared.bin"].clusters()
        self.assert_clean(vol)
        raw.erase(sets["kept chain.bin"])
        raw.erase(sets["cleared.bin"], clear_chain=True)
        # A chain whose last link leaves the volume is no chain of the file's.
        raw.erase(sets["broken.bin"])
        raw.set_fat(sets["broken.bin"].clusters()[1], raw.cluster_count + 7)
        erased = {s.name: s for s in self.erased(vol)}
        r = self.rx(vol, ["A:", "/A"])
        self.assertEqual(r.stdout, summary("A:\\", "*.*", 3, 1) + automatic_turn(erased["kept chain.bin"])
                         + refused([erased["cleared.bin"], erased["broken.bin"]]))
        self.assertEqual(r.code, 0)
        self.assert_files(vol, {"kept chain.bin": kept_chain})
        after = RawExfat(vol)
        self.assertEqual(after.find(after.root_cluster, "cleared.bin").erased, True)
        # Only the in-use bits and the bitmap changed: the FAT of the cleared file is still 0.
        self.assertEqual([after.fat(c) for c in cleared_clusters], [0] * len(cleared_clusters))
        self.assertEqual([after.used(c) for c in cleared_clusters], [False] * len(cleared_clusters))

    def test_clusters_another_erased_file_took_later_are_not_given_back(self):
        vol = self.volume()
        old, new = data(40000, 1), data(40000, 2)
        # The new name is longer and a live file follows the old set, so that the new set
        # does not take the old one's place.
        self.write(vol, [("old report.txt", old), ("kept.txt", b"kept")], delete=["old report.txt"])
        self.write(vol, [("new report, second version.txt", new)], delete=["new report, second version.txt"])
        erased = {s.name: s for s in self.erased(vol)}
        self.assertEqual(erased["old report.txt"].first_cluster,
                         erased["new report, second version.txt"].first_cluster)
        # The newer set is the one whose bytes are on the disk.
        raw = RawExfat(vol)
        newer = erased["new report, second version.txt"]
        raw.set_modified(newer, newer.modified + 1)
        erased = {s.name: s for s in self.erased(vol)}
        r = self.rx(vol, ["A:\\*.TXT", "/A"])
        self.assertEqual(r.stdout, summary("A:\\", "*.TXT", 2, 1)
                         + automatic_turn(erased["new report, second version.txt"])
                         + refused([erased["old report.txt"]]))
        self.assert_clean(vol)
        self.assert_files(vol, {"new report, second version.txt": new})

    def test_clusters_an_erased_file_of_another_directory_took_later_are_not_given_back(self):
        vol = self.volume()
        # The new file fits, contiguous, in what the old one and the new directory leave.
        old, new = data(40000, 1), data(30000, 2)
        self.write(vol, [("DCIM/old photo.jpg", old), ("DCIM/kept.jpg", b"kept")], mkdirs=["DCIM"],
                   delete=["DCIM/old photo.jpg"])
        self.write(vol, [("Other/new photo.jpg", new)], mkdirs=["Other"], delete=["Other/new photo.jpg"])
        raw = RawExfat(vol)
        dcim = raw.find(raw.root_cluster, "DCIM").first_cluster
        other = raw.find(raw.root_cluster, "Other").first_cluster
        erased_old = self.erased(vol, dcim)[0]
        erased_new = self.erased(vol, other)[0]
        self.assertTrue(set(erased_old.clusters()) & set(erased_new.clusters()))
        raw.set_modified(erased_new, erased_new.modified + 1)
        r = self.rx(vol, ["A:\\DCIM\\*.*", "/A"])
        self.assertEqual(r.stdout, summary("A:\\DCIM", "*.*", 1, 0))
        turn = self.erased(vol, other)[0]
        r = self.rx(vol, ["A:\\OTHER\\*.*", "/A"])
        self.assertEqual(r.stdout, summary("A:\\OTHER", "*.*", 1, 1) + automatic_turn(turn))
        self.assert_clean(vol)
        self.assert_files(vol, {"Other/new photo.jpg": new})

    def test_a_newer_file_whose_chain_is_gone_still_keeps_an_older_one_from_coming_back(self):
        vol = self.volume(cluster_bytes=4096)
        # The newer file begins before the old one, so only its later clusters meet it.
        self.write(vol, [("tiny.txt", b"t"), ("old photo.jpg", data(40000, 1)), ("kept.txt", b"kept")],
                   delete=["tiny.txt", "old photo.jpg"])
        self.write(vol, [("a newer photo with a rather long name, taken on the beach at sunset.jpg", data(30000, 2))])
        raw = RawExfat(vol)
        newer = raw.find(raw.root_cluster, "a newer photo with a rather long name, taken on the beach at sunset.jpg")
        old = raw.find(raw.root_cluster, "old photo.jpg")
        self.assertTrue(set(newer.clusters()) & set(old.clusters()))
        self.assertLess(newer.first_cluster, old.first_cluster)
        raw.make_chained(newer)
        raw.erase(newer, clear_chain=True)
        raw.set_modified(newer, old.modified + 1)
        erased = self.erased(vol)
        with open(vol.image, "rb") as f:
            before = f.read()
        r = self.rx(vol, ["A:", "/A"])
        self.assertEqual(r.stdout, summary("A:\\", "*.*", 3, 0))
        with open(vol.image, "rb") as f:
            self.assertEqual(f.read(), before)
        self.assertEqual(len(erased), 3)

    def test_a_name_a_live_file_has_is_refused(self):
        vol = self.volume()
        self.write(vol, [("Report.txt", data(3000, 1)), ("Xeport.txt", data(100, 2))])
        raw = RawExfat(vol)
        raw.erase(raw.find(raw.root_cluster, "Report.txt"))
        raw.rename(raw.find(raw.root_cluster, "Xeport.txt"), "REPORT.TXT")
        self.assert_clean(vol)
        erased = self.erased(vol)
        with open(vol.image, "rb") as f:
            before = f.read()
        r = self.rx(vol, ["A:", "/A"])
        self.assertEqual(r.stdout, summary("A:\\", "*.*", 1, 1) + listing(erased[0]) + b"\r'Report.txt"
                         + b"' is already used by another file or directory" + CRLF)
        self.assertEqual(r.code, 1)
        with open(vol.image, "rb") as f:
            self.assertEqual(f.read(), before)

    def test_erased_directories_are_neither_counted_nor_given_back(self):
        vol = self.volume()
        self.write(vol, [("Old folder/inside.txt", data(100, 1)), ("gone.txt", data(10, 2))],
                   mkdirs=["Old folder"], delete=["Old folder/inside.txt", "Old folder", "gone.txt"])
        erased = [s for s in self.erased(vol) if not s.attributes & 0x10]
        r = self.rx(vol, ["A:", "/A"])
        self.assertEqual(r.stdout, summary("A:\\", "*.*", 1, 1) + automatic_turn(erased[0]))
        self.assert_clean(vol)


class Damaged(ExfatRxCase):
    def test_sets_that_make_no_sense_are_left_alone(self):
        vol = self.volume(cluster_bytes=4096)
        names = ["bad checksum.bin", "endless.bin", "looping.bin", "outside.bin", "valid past length.bin",
                 "good.bin"]
        self.write(vol, [(n, data(9000, i)) for i, n in enumerate(names)] + [("kept.txt", b"kept")])
        raw = RawExfat(vol)
        sets = {s.name: s for s in raw.sets(raw.root_cluster)}
        raw.make_chained(sets["looping.bin"])
        for n in names:
            raw.erase(sets[n])
        s = sets["bad checksum.bin"]
        s.data[2] ^= 0xFF
        raw.write_set(s)
        s = sets["endless.bin"]
        s.data[32 + 24:32 + 32] = b"\xff" * 8
        s.data[32 + 8:32 + 16] = b"\xff" * 8
        raw.seal(s)
        s = sets["looping.bin"]
        loop = s.clusters()
        raw.set_fat(loop[2], loop[0])
        s = sets["outside.bin"]
        s.data[32 + 20:32 + 24] = (raw.cluster_count + 1).to_bytes(4, "little")
        raw.seal(s)
        s = sets["valid past length.bin"]
        s.data[32 + 8:32 + 16] = (1 << 40).to_bytes(8, "little")
        raw.seal(s)
        # Erased name entries up to the end of the directory, and there a file entry that
        # claims more secondaries than the directory holds.
        start = raw.cluster_offset(raw.root_cluster)
        end_mark = next(i for i, e in enumerate(raw.entries(raw.root_cluster)) if e[0] == 0)
        slots = raw.cluster_bytes // 32
        self.assertEqual(len(raw.chain(raw.root_cluster)), 1)
        raw.write(start + end_mark * 32, (b"\x41" + b"\0" * 31) * (slots - end_mark - 2) + b"\x05\x11" + b"\0" * 62)
        erased = {s.name: s for s in self.erased(vol)}
        r = self.rx(vol, ["A:", "/A"])
        self.assertEqual(r.stdout, summary("A:\\", "*.*", 4, 1) + automatic_turn(erased["good.bin"])
                         + refused([erased["endless.bin"], erased["looping.bin"], erased["outside.bin"]]))
        self.assertEqual(r.code, 0)
        self.assert_files(vol, {"good.bin": data(9000, 5)})


class Asked(ExfatRxCase):
    def test_yes_gives_back_and_anything_else_leaves_it_erased(self):
        vol = self.volume()
        files = [("small one.txt", data(100, 1)), ("larger one.txt", data(9000, 2)), ("largest.txt", data(99000, 3))]
        self.write(vol, files, delete=[n for n, _ in files])
        small, larger, largest = self.in_turn_order(self.erased(vol))
        r = self.rx(vol, ["A:\\*.*"], keys=b"yNy")
        ok = lambda s: listing(s) + YES_NO + b"Y" + clear_line(77) + b"'" + shown(s.name) + b"' Revivexed." + CRLF
        self.assertEqual(r.stdout, summary("A:\\", "*.*", 3, 3) + ok(small) + listing(larger) + YES_NO + b"N"
                         + clear_line(40) + ok(largest))
        self.assertEqual(r.code, 0)
        self.assert_clean(vol)
        self.assert_files(vol, {"small one.txt": files[0][1], "largest.txt": files[2][1]})
        self.assertTrue(RawExfat(vol).find(RawExfat(vol).root_cluster, "larger one.txt").erased)

    def test_the_refused_wait_for_a_key(self):
        vol = self.volume()
        self.write(vol, [("taken.bin", data(5000, 1)), ("kept.txt", b"kept")], delete=["taken.bin"])
        self.write(vol, [("new file with a long name.bin", data(5000, 2)), ("free file with a long name.bin", data(100, 3))],
                   delete=["free file with a long name.bin"])
        taken, free = self.erased(vol)
        r = self.rx(vol, ["A:"], keys=b"y ")
        self.assertEqual(r.stdout, summary("A:\\", "*.*", 2, 1) + listing(free) + YES_NO + b"Y" + clear_line(77)
                         + b"'free file with a long name.bin' Revivexed." + CRLF + refused([taken], automatic=False))
        self.assertEqual(r.code, 0)
        self.assert_clean(vol)


class Directories(ExfatRxCase):
    def test_a_subdirectory_by_its_dos_name_and_a_pattern_on_dos_names(self):
        vol = self.volume(8 << 30, table="gpt")
        files = [("My Photos/Beach at sunset.jpg", data(80000, 1)), ("My Photos/notes.txt", data(500, 2)),
                 ("My Photos/IMG_0001.JPG", data(20000, 3))]
        self.write(vol, files, mkdirs=["My Photos"], delete=[n for n, _ in files])
        listing_text = h.run(NQ, ["A:\\*.*"], drives={"A": vol.setting}).out
        alias = re.search(r"^(\S+)\s+<DIR>", listing_text, re.M).group(1).upper()
        raw = RawExfat(vol)
        photos = raw.find(raw.root_cluster, "My Photos")
        erased = {s.name: s for s in self.erased(vol, photos.first_cluster)}
        r = self.rx(vol, ["A:\\%s\\*.jpg" % alias.lower(), "/A"])
        turns = self.in_turn_order([erased["Beach at sunset.jpg"], erased["IMG_0001.JPG"]])
        self.assertEqual(r.stdout, summary("A:\\" + alias, "*.JPG", 2, 2) + b"".join(automatic_turn(s) for s in turns))
        self.assert_clean(vol)
        self.assert_files(vol, {"My Photos/Beach at sunset.jpg": files[0][1], "My Photos/IMG_0001.JPG": files[2][1]})
        # The name itself serves as well as its DOS name, as on the drive.
        r = self.rx(vol, ["A:\\my photos\\*.*", "/A"])
        self.assertEqual(r.stdout, summary("A:\\MY PHOTOS", "*.*", 1, 1) + automatic_turn(erased["notes.txt"]))

    def test_a_name_that_is_no_directory(self):
        vol = self.volume()
        self.write(vol, [("file.txt", b"x")])
        r = self.rx(vol, ["A:\\NOSUCH\\*.*"])
        self.assertEqual(r.stdout, b"Directory not found A:\\NOSUCH\\" + CRLF)
        self.assertEqual(r.code, 1)


if __name__ == "__main__":
    unittest.main(verbosity=2)
