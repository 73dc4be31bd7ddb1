"""Image drives through the DOS services: FAT12 and FAT16 volumes made by mkfs.fat, filled and
read back by mtools, and checked by fsck.fat after every run that writes."""

import fcntl
import os
import random
import shutil
import struct
import subprocess

import fatimage as fi
from fatimage import h, rawfat

PROGRAMS = h.program_arguments(["dosops"])
DOSOPS = PROGRAMS["dosops"]


def read_file(path):
    with open(path, "rb") as f:
        return f.read()


def data_of(size, seed):
    rng = random.Random(seed)
    return bytes(rng.getrandbits(8) for _ in range(size))


class ImageTest(fi.ImageCase):
    program = DOSOPS

    def assertClean(self, image=None):
        code, text = h.fsck(image or self.image)
        self.assertEqual(code, 0, text)

    def listing(self, spec, mask="16", **kw):
        lines = self.run_ops(["ls", spec, mask], **kw)
        self.assertEqual(lines[-1], "ls 0012", lines)
        # "entry NAME ATTRIBUTE SIZE DATE TIME"; a volume label may hold blanks.
        return [(fields[0][len("entry "):], fields[1]) for fields in (line.rsplit(None, 4) for line in lines[:-1])]


# Volumes of the usual sizes and cluster sizes: (what, KB, FAT bits, mkfs options).
GEOMETRIES = [
    ("360 KB floppy", 360, 12, []),
    ("720 KB floppy", 720, 12, []),
    ("1.44 MB floppy", 1440, 12, []),
    ("1.44 MB, 4 KB clusters", 1440, 12, ["-s", "8"]),
    ("16 MB FAT16", 16384, 16, []),
    ("16 MB FAT16, 512-byte clusters", 16384, 16, ["-s", "1"]),
    ("16 MB FAT12, 32 KB clusters", 16384, 12, ["-s", "64"]),
    ("65,534 sectors FAT16", 32767, 16, []),
    ("8 MB FAT16, 1 KB sectors", 8192, 16, ["-S", "1024", "-s", "1"]),
    ("4 MB FAT12, 4 KB sectors", 4096, 12, ["-S", "4096", "-s", "1"]),
]


class Geometry(ImageTest):
    """Every geometry: what mcopy wrote reads back through our services, what our services
    write reads back through mtype and mdir, and fsck finds the volume clean."""

    def test_files_cross_both_ways(self):
        for what, size_kb, bits, options in GEOMETRIES:
            with self.subTest(what):
                self.check_geometry(size_kb, bits, options)

    def check_geometry(self, size_kb, bits, options):
        fi.mkfs(self.image, size_kb, bits, *options)
        raw = rawfat.RawFat(self.image)
        cb = raw.cluster_bytes
        theirs = {"EMPTY.TXT": b"", "ONE.BIN": b"x", "UNDER.BIN": data_of(cb - 1, 1),
                  "EXACT.BIN": data_of(cb, 2), "OVER.BIN": data_of(cb + 1, 3),
                  "SUB/DEEP.BIN": data_of(3 * cb + 7, 4), "SUB/INNER/LAST.BIN": data_of(70000, 5)}
        fi.mtools("mmd", "-i", self.image, "::/SUB")
        fi.mtools("mmd", "-i", self.image, "::/SUB/INNER")
        for name, data in theirs.items():
            fi.put(self.image, data, name, self.work)

        ours = {"NEW.BIN": (data_of(150000, 6), "65535"), "SUB/NEW2.BIN": (data_of(2 * cb + 3, 7), "1000"),
                "SUB/INNER/ZERO.DAT": (b"", "512"), "ODD.BIN": (data_of(5000, 8), "333")}
        groups = [["dpb", "1"], ["free", "1"], ["ioctl", "1"]]
        for name in theirs:
            groups.append(["get", "A:\\" + name.replace("/", "\\"), self.host("got-" + name.replace("/", "-"))])
        for name, (data, chunk) in ours.items():
            groups.append(["put", self.host("src-" + name.replace("/", "-"), data),
                           "A:\\" + name.replace("/", "\\"), chunk])
        groups += [["ren", "A:\\ODD.BIN", "A:\\SUB\\MOVED.BIN"], ["ren", "A:\\ONE.BIN", "A:\\UNO.BIN"],
                   ["del", "A:\\OVER.BIN"]]
        free_before = len(raw.free_clusters())
        lines = self.run_ops(*groups)

        self.assertEqual(lines[0], "dpb 0000 " + " ".join("%02x" % b for b in fi.dpb(raw, 0)))
        self.assertEqual(lines[1], "free 0000 %d %d %d %d" % (raw.sectors_per_cluster, free_before,
                                                               raw.bytes_per_sector, raw.clusters))
        self.assertEqual(lines[2], "ioctl 0000 0000")
        for i, (name, data) in enumerate(theirs.items()):
            self.assertEqual(lines[3 + i], "get 0000 %d" % len(data), name)
            with open(self.host("got-" + name.replace("/", "-")), "rb") as f:
                self.assertEqual(f.read(), data, name)
        at = 3 + len(theirs)
        for i, (name, (data, _)) in enumerate(ours.items()):
            self.assertEqual(lines[at + i], "put 0000 %d" % len(data), name)
        self.assertEqual(lines[at + len(ours):], ["ren 0000", "ren 0000", "del 0000"])

        self.assertClean()
        expected = {"EMPTY.TXT": b"", "UNO.BIN": b"x", "UNDER.BIN": theirs["UNDER.BIN"],
                    "EXACT.BIN": theirs["EXACT.BIN"], "SUB/DEEP.BIN": theirs["SUB/DEEP.BIN"],
                    "SUB/INNER/LAST.BIN": theirs["SUB/INNER/LAST.BIN"], "NEW.BIN": ours["NEW.BIN"][0],
                    "SUB/NEW2.BIN": ours["SUB/NEW2.BIN"][0], "SUB/INNER/ZERO.DAT": b"",
                    "SUB/MOVED.BIN": ours["ODD.BIN"][0]}
        for name, data in expected.items():
            self.assertEqual(h.mtype(self.image, name), data, name)
        listed = sorted(line[3:].rstrip("/") for line in h.mdir(self.image, "/") + h.mdir(self.image, "/SUB")
                        + h.mdir(self.image, "/SUB/INNER"))
        self.assertEqual(listed, sorted(["EMPTY.TXT", "UNO.BIN", "UNDER.BIN", "EXACT.BIN", "NEW.BIN", "SUB",
                                         "SUB/DEEP.BIN", "SUB/NEW2.BIN", "SUB/MOVED.BIN", "SUB/INNER",
                                         "SUB/INNER/LAST.BIN", "SUB/INNER/ZERO.DAT"]))
        # Every FAT copy stays identical.
        self.assertEqual(raw.fat_copy(0), raw.fat_copy(1))


class Deletion(ImageTest):
    """Deleting through our services leaves the volume byte for byte as mdel does: E5h over
    the first byte, start cluster, size, date and time kept, the chain freed, long-name
    entries marked erased with their text kept."""

    def test_delete_matches_mdel(self):
        cases = [
            ("short name", "HELLO.TXT", "HELLO.TXT"),
            ("long name", "A long file name.bin", "ALONGF~1.BIN"),
            ("in a subdirectory", "SUB/Another long one.dat", "SUB\\ANOTHE~1.DAT"),
            ("empty file", "EMPTY", "EMPTY"),
            ("fragmented file", "FRAG.BIN", "FRAG.BIN"),
        ]
        for what, name, dos_name in cases:
            with self.subTest(what):
                fi.mkfs(self.image, 1440, 12)
                fi.mtools("mmd", "-i", self.image, "::/SUB")
                fi.put(self.image, data_of(3000, 1), "GAP1.BIN", self.work)
                fi.put(self.image, data_of(2000, 2), "GAP2.BIN", self.work)
                fi.mtools("mdel", "-i", self.image, "::/GAP1.BIN")
                fi.put(self.image, b"" if what == "empty file" else data_of(9000, 3), name, self.work)
                theirs = self.host("theirs.img")
                shutil.copyfile(self.image, theirs)
                fi.mtools("mdel", "-i", theirs, "::/" + name)
                self.assertEqual(self.run_ops(["del", "A:\\" + dos_name]), ["del 0000"])
                with open(theirs, "rb") as a, open(self.image, "rb") as b:
                    self.assertTrue(a.read() == b.read(), "the volumes differ after deleting " + name)
                self.assertClean()

    def test_erased_entry_keeps_what_recovery_needs(self):
        fi.mkfs(self.image, 1440, 12)
        fi.put(self.image, data_of(5000, 9), "KEEP.BIN", self.work)
        raw = rawfat.RawFat(self.image)
        offset, before = raw.entry(rawfat.name11("KEEP.BIN"))
        chain = raw.chain(before.start)
        self.assertEqual(len(chain), 10)
        self.assertEqual(self.run_ops(["del", "A:\\KEEP.BIN"]), ["del 0000"])
        after = raw.slot(offset)
        self.assertEqual(after[0], 0xE5)
        self.assertEqual(after[1:], before[1:])
        self.assertEqual([raw.fat_get(c) for c in chain], [0] * 10)
        self.assertEqual(raw.fat_copy(0), raw.fat_copy(1))


class Searches(ImageTest):
    """find first / find next with attribute masks and wildcards, in disk order."""

    def setUp(self):
        super().setUp()
        fi.mkfs(self.image, 1440, 12, "-n", "MY LABEL")
        for name in ["PLAIN.TXT", "HIDDEN.TXT", "SYSTEM.SYS", "RDONLY.TXT", "Long name here.txt", "GONE.TXT"]:
            fi.put(self.image, b"data of " + name.encode(), name, self.work)
        fi.mtools("mmd", "-i", self.image, "::/DIR")
        fi.put(self.image, b"inner", "DIR/INNER.TXT", self.work)
        fi.mtools("mattrib", "-i", self.image, "+h", "::/HIDDEN.TXT")
        fi.mtools("mattrib", "-i", self.image, "+s", "::/SYSTEM.SYS")
        fi.mtools("mattrib", "-i", self.image, "+r", "::/RDONLY.TXT")
        fi.mtools("mdel", "-i", self.image, "::/GONE.TXT")

    def test_masks_and_patterns(self):
        cases = [
            ("A:\\*.*", "0", ["PLAIN.TXT", "RDONLY.TXT", "LONGNA~1.TXT"]),
            ("A:\\*.*", "2", ["PLAIN.TXT", "HIDDEN.TXT", "RDONLY.TXT", "LONGNA~1.TXT"]),
            ("A:\\*.*", "6", ["PLAIN.TXT", "HIDDEN.TXT", "SYSTEM.SYS", "RDONLY.TXT", "LONGNA~1.TXT"]),
            ("A:\\*.*", "10", ["PLAIN.TXT", "RDONLY.TXT", "LONGNA~1.TXT", "DIR"]),
            ("A:\\*.*", "16", ["PLAIN.TXT", "HIDDEN.TXT", "SYSTEM.SYS", "RDONLY.TXT", "LONGNA~1.TXT", "DIR"]),
            ("A:\\*.*", "8", ["MY LABEL"]),
            ("A:\\*.*", "1e", ["MY LABEL"]),
            ("A:\\*.TXT", "16", ["PLAIN.TXT", "HIDDEN.TXT", "RDONLY.TXT", "LONGNA~1.TXT"]),
            ("A:\\?????.*", "16", ["PLAIN.TXT", "DIR"]),  # '?' matches the blanks of short names too
            ("A:\\PLAIN.TXT", "6", ["PLAIN.TXT"]),
            ("A:\\GONE.TXT", "16", []),
            ("A:\\DIR\\*.*", "16", [".", "..", "INNER.TXT"]),
            ("A:\\DIR\\*.*", "6", ["INNER.TXT"]),
        ]
        for spec, mask, names in cases:
            with self.subTest(spec=spec, mask=mask):
                self.assertEqual([e[0] for e in self.listing(spec, mask)], names)

    def test_entries_give_attributes_sizes_dates(self):
        lines = self.run_ops(["ls", "A:\\*.*", "16"])
        raw = rawfat.RawFat(self.image)
        for line in lines[:-1]:
            _, name, attribute, size, date, time = line.split()
            _, e = raw.entry(rawfat.name11(name))
            self.assertEqual(int(attribute, 16), e[11], name)
            self.assertEqual(int(size), e.size, name)
            self.assertEqual(int(date, 16), struct.unpack_from("<H", e, 24)[0], name)
            self.assertEqual(int(time, 16), struct.unpack_from("<H", e, 22)[0], name)

    def test_missing_directory(self):
        self.assertEqual(self.run_ops(["ls", "A:\\NONE\\*.*", "16"]), ["ls 0003"])
        self.assertEqual(self.run_ops(["ls", "A:\\PLAIN.TXT\\*.*", "16"]), ["ls 0003"])

    def test_a_large_directory_is_walked_once(self):
        # 600 entries in a subdirectory of 512-byte clusters: 38 clusters of chain.
        fi.mkfs(self.image, 1440, 12)
        fi.mtools("mmd", "-i", self.image, "::/BIG")
        groups = [["put", self.host("one", b"1"), "A:\\BIG\\F%03d.X" % i] for i in range(600)]
        lines = self.run_ops(*groups)
        self.assertEqual(lines, ["put 0000 1"] * 600)
        names = [e[0] for e in self.listing("A:\\BIG\\*.*", "16")]
        self.assertEqual(names, [".", ".."] + ["F%03d.X" % i for i in range(600)])
        self.assertClean()
        self.assertEqual(len(h.mdir(self.image, "/BIG")), 600)


class Renames(ImageTest):
    def setUp(self):
        super().setUp()
        fi.mkfs(self.image, 1440, 12)
        fi.mtools("mmd", "-i", self.image, "::/SUB")
        fi.mtools("mmd", "-i", self.image, "::/OTHER")
        fi.put(self.image, data_of(3000, 1), "Some long name.txt", self.work)
        fi.put(self.image, b"second", "SECOND.TXT", self.work)
        fi.put(self.image, b"third", "SUB/THIRD.TXT", self.work)

    def test_results(self):
        cases = [
            (["ren", "A:\\SECOND.TXT", "A:\\SOMELO~1.TXT"], "ren 0005"),  # the target exists
            (["ren", "A:\\MISSING.TXT", "A:\\X.TXT"], "ren 0002"),
            (["ren", "A:\\SECOND.TXT", "A:\\NODIR\\X.TXT"], "ren 0003"),
            (["ren", "A:\\SUB", "A:\\OTHER\\SUB"], "ren 0005"),  # a directory does not move
            (["ren", "A:\\SECOND.TXT", "A:\\SECOND.TXT"], "ren 0005"),
        ]
        for group, expected in cases:
            with self.subTest(group):
                self.assertEqual(self.run_ops(group), [expected])
        self.assertClean()

    def test_within_a_directory_the_entry_keeps_its_place(self):
        raw = rawfat.RawFat(self.image)
        long_slots = [(o, e) for o, e in raw.entries() if e[11] == 0x0F]
        offset, before = raw.entry(b"SOMELO~1TXT")
        self.assertEqual(self.run_ops(["ren", "A:\\SOMELO~1.TXT", "A:\\SHORT.TXT"], ["ren", "A:\\SUB", "A:\\SUBDIR"]),
                         ["ren 0000", "ren 0000"])
        after = raw.slot(offset)
        self.assertEqual(after[:11], b"SHORT   TXT")
        self.assertEqual(after[11], before[11])
        self.assertEqual(after[13:], before[13:])
        for o, e in long_slots:
            e = raw.slot(o)
            self.assertEqual(e[0], 0xE5)
            names = e[1:11] + e[14:26] + e[28:32]
            self.assertEqual(names, b" \0" * 13)
        self.assertClean()
        self.assertEqual(h.mtype(self.image, "SHORT.TXT"), data_of(3000, 1))
        self.assertEqual(h.mtype(self.image, "SUBDIR/THIRD.TXT"), b"third")

    def test_to_another_directory_the_old_entry_is_blanked(self):
        raw = rawfat.RawFat(self.image)
        offset, before = raw.entry(b"SECOND  TXT")
        self.assertEqual(self.run_ops(["ren", "A:\\SECOND.TXT", "A:\\SUB\\MOVED.TXT"]), ["ren 0000"])
        after = raw.slot(offset)
        self.assertEqual(after[:11], b"\xe5" + b" " * 10)
        self.assertEqual(after[11:], before[11:])
        self.assertClean()
        self.assertEqual(self.run_ops(["ren", "A:\\SUB\\THIRD.TXT", "A:\\THIRD.TXT"]), ["ren 0000"])
        self.assertClean()
        self.assertEqual(h.mtype(self.image, "SUB/MOVED.TXT"), b"second")
        self.assertEqual(h.mtype(self.image, "THIRD.TXT"), b"third")
        self.assertNotIn("::/SUB/THIRD.TXT", h.mdir(self.image, "/SUB"))

    def test_an_open_file_is_neither_renamed_nor_deleted(self):
        self.assertEqual(self.run_ops(["hold", "A:\\SECOND.TXT"], ["ren", "A:\\SECOND.TXT", "A:\\X.TXT"],
                                      ["del", "A:\\SECOND.TXT"], ["create", "A:\\SECOND.TXT", "0"],
                                      ["cat", "A:\\SECOND.TXT"]),
                         ["hold 0000", "ren 0005", "del 0005", "create 0005", "cat 0000 6 7365636f6e64"])


class FileServices(ImageTest):
    def setUp(self):
        super().setUp()
        fi.mkfs(self.image, 1440, 12)
        fi.mtools("mmd", "-i", self.image, "::/DIR")
        fi.put(self.image, b"0123456789", "TEN.TXT", self.work)
        fi.put(self.image, b"locked", "LOCKED.TXT", self.work)
        fi.mtools("mattrib", "-i", self.image, "+r", "::/LOCKED.TXT")

    def test_error_codes(self):
        cases = [
            (["open", "A:\\NONE.TXT", "0"], "open 0002"),
            (["open", "A:\\NODIR\\NONE.TXT", "0"], "open 0003"),
            (["open", "A:\\TEN.TXT\\X", "0"], "open 0003"),
            (["open", "A:\\DIR", "0"], "open 0005"),
            (["open", "A:\\LOCKED.TXT", "2"], "open 0005"),
            (["open", "A:\\LOCKED.TXT", "0"], "open 0000"),
            (["create", "A:\\LOCKED.TXT", "0"], "create 0005"),
            (["create", "A:\\DIR", "0"], "create 0005"),
            (["create", "A:\\NODIR\\NEW.TXT", "0"], "create 0003"),
            (["del", "A:\\LOCKED.TXT"], "del 0005"),
            (["del", "A:\\DIR"], "del 0005"),
            (["del", "A:\\NONE.TXT"], "del 0002"),
            (["attr", "A:\\TEN.TXT", "8"], "attr 0005"),
            (["attr", "A:\\TEN.TXT", "10"], "attr 0005"),
            (["attr", "A:\\NONE.TXT"], "attr 0002 00"),
            (["attr", "A:\\DIR"], "attr 0000 10"),
            (["cd", "A:\\TEN.TXT"], "cd 0003"),
            (["cd", "A:\\DIR"], "cd 0000"),
        ]
        for group, expected in cases:
            with self.subTest(group):
                self.assertEqual(self.run_ops(group), [expected])
        self.assertClean()

    def test_attributes_and_times(self):
        lines = self.run_ops(["attr", "A:\\TEN.TXT", "7"], ["attr", "A:\\TEN.TXT"], ["attr", "A:\\TEN.TXT", "20"],
                             ["touch", "A:\\TEN.TXT", "6a5c", "0e61"], ["stamp", "A:\\TEN.TXT"],
                             ["touch", "A:\\TEN.TXT", "0", "0"], ["stamp", "A:\\TEN.TXT"])
        self.assertEqual(lines, ["attr 0000", "attr 0000 07", "attr 0000", "touch 0000", "stamp 0000 6a5c 0e61",
                                 "touch 0000", "stamp 0000 0000 0000"])
        self.assertClean()

    def test_create_cuts_an_existing_file(self):
        raw = rawfat.RawFat(self.image)
        fi.put(self.image, data_of(20000, 4), "BIG.BIN", self.work)
        free_before = len(raw.free_clusters())
        self.assertEqual(self.run_ops(["create", "A:\\BIG.BIN", "0"], ["cat", "A:\\BIG.BIN"]),
                         ["create 0000", "cat 0000 0 "])
        self.assertEqual(len(raw.free_clusters()), free_before + 40)
        _, e = raw.entry(b"BIG     BIN")
        self.assertEqual((e.start, e.size, e[11]), (0, 0, 0x20))
        self.assertClean()

    def test_writes_grow_and_cut_files(self):
        raw = rawfat.RawFat(self.image)
        cases = [
            # (operations, the file's bytes afterwards)
            ([["poke", "A:\\TEN.TXT", "3", "abc"]], b"012abc6789"),
            ([["poke", "A:\\TEN.TXT", "8", "WXYZ"]], b"01234567WXYZ"),
            ([["cut", "A:\\TEN.TXT", "4"]], b"0123"),
            ([["cut", "A:\\TEN.TXT", "0"]], b""),
            ([["poke", "A:\\TEN.TXT", "1500", "end"]], None),  # a gap of clusters
            ([["cut", "A:\\TEN.TXT", "2000"]], None),
        ]
        for groups, expected in cases:
            with self.subTest(groups):
                fi.put(self.image, b"0123456789", "TEN.TXT", self.work)
                lines = self.run_ops(*groups)
                self.assertTrue(lines[0].startswith(groups[0][0] + " 0000"), lines)
                self.assertClean()
                got = h.mtype(self.image, "TEN.TXT")
                if expected is not None:
                    self.assertEqual(got, expected)
                elif groups[0][0] == "poke":
                    self.assertEqual(len(got), 1503)
                    self.assertEqual(got[:10] + got[1500:], b"0123456789end")
                else:
                    self.assertEqual(len(got), 2000)
                _, e = raw.entry(b"TEN     TXT")
                self.assertEqual(len(raw.chain(e.start)), (len(got) + 511) // 512)

    def test_clusters_come_after_the_last_one_allocated(self):
        raw = rawfat.RawFat(self.image)
        first_free = next(c for c in range(2, raw.max_cluster + 1) if raw.fat_get(c) == 0)
        lines = self.run_ops(["put", self.host("a", data_of(2048, 1)), "A:\\A.BIN"], ["del", "A:\\A.BIN"],
                             ["put", self.host("b", data_of(1024, 2)), "A:\\B.BIN"])
        self.assertEqual(lines, ["put 0000 2048", "del 0000", "put 0000 1024"])
        # A took the first four free clusters; B does not go back to them.
        _, b = raw.entry(b"B       BIN")
        self.assertEqual(raw.chain(b.start), [first_free + 4, first_free + 5])
        self.assertClean()

    def test_a_full_disk_takes_what_fits(self):
        fi.mkfs(self.image, 360, 12)
        raw = rawfat.RawFat(self.image)
        room = len(raw.free_clusters()) * raw.cluster_bytes
        data = data_of(room + 5000, 5)
        lines = self.run_ops(["put", self.host("big", data), "A:\\BIG.BIN", "4096"], ["free", "1"],
                             ["put", self.host("more", b"more"), "A:\\MORE.BIN"])
        self.assertEqual(lines, ["put 0000 %d short" % room, "free 0000 2 0 512 354", "put 0000 0 short"])
        self.assertClean()
        self.assertEqual(h.mtype(self.image, "BIG.BIN"), data[:room])
        self.assertEqual(h.mtype(self.image, "MORE.BIN"), b"")

    def test_a_full_root_directory(self):
        fi.mkfs(self.image, 360, 12)  # 112 root entries
        groups = [["create", "A:\\F%03d" % i, "0"] for i in range(113)]
        lines = self.run_ops(*groups)
        self.assertEqual(lines, ["create 0000"] * 112 + ["create 0005"])
        self.assertClean()


class AbsoluteSectors(ImageTest):
    def test_reads_and_writes_whole_sectors(self):
        fi.mkfs(self.image, 1440, 12)
        sectors = data_of(3 * 512, 1)
        lines = self.run_ops(["sread", "0", "0", "1", self.host("boot")],
                             ["swrite", "0", "2000", self.host("three", sectors)],
                             ["sread", "0", "2000", "3", self.host("back")],
                             ["sread", "0", "2879", "1", self.host("last")],
                             ["sread", "0", "2880", "1", self.host("past")],
                             ["sread", "0", "2879", "2", self.host("across")],
                             ["swrite", "0", "2880", self.host("one", b"z" * 512)])
        self.assertEqual(lines, ["sread 0000", "swrite 0000", "sread 0000", "sread 0000", "sread 0408",
                                 "sread 0408", "swrite 0408"])
        with open(self.image, "rb") as f:
            image = f.read()
        self.assertEqual(len(image), 2880 * 512)
        self.assertEqual(read_file(self.host("boot")), image[:512])
        self.assertEqual(read_file(self.host("back")), sectors)
        self.assertEqual(image[2000 * 512:2003 * 512], sectors)
        self.assertEqual(read_file(self.host("across")), image[2879 * 512:] + bytes(512))

    def test_the_file_system_sees_what_absolute_writes_changed(self):
        fi.mkfs(self.image, 1440, 12)
        fi.put(self.image, b"content", "FIRST.TXT", self.work)
        raw = rawfat.RawFat(self.image)
        root = raw.read(raw.first_root_sector * 512, 512)
        changed = root.replace(b"FIRST   TXT", b"RENAMED TXT")
        fat = bytearray(raw.read(raw.reserved * 512, 512))
        fat[3 * 100 // 2:3 * 100 // 2 + 2] = b"\xff\xff"  # clusters 100 and 101 in use
        lines = self.run_ops(["ls", "A:\\*.*", "6"], ["free", "1"],
                             ["swrite", "0", str(raw.first_root_sector), self.host("root", changed)],
                             ["swrite", "0", str(raw.reserved), self.host("fat", bytes(fat))],
                             ["ls", "A:\\*.*", "6"], ["free", "1"], ["cat", "A:\\RENAMED.TXT"])
        free = raw.clusters - 1
        self.assertEqual([l.split()[:2] for l in lines],
                         [["entry", "FIRST.TXT"], ["ls", "0012"], ["free", "0000"], ["swrite", "0000"],
                          ["swrite", "0000"], ["entry", "RENAMED.TXT"], ["ls", "0012"], ["free", "0000"],
                          ["cat", "0000"]])
        self.assertEqual(lines[2], "free 0000 1 %d 512 %d" % (free, raw.clusters))
        self.assertEqual(lines[7], "free 0000 1 %d 512 %d" % (free - 2, raw.clusters))


class LaterDosCalls(ImageTest):
    """7302h, 7303h and the absolute sector calls with 32-bit sector numbers on volumes the
    DOS 3.30 forms reach as well: the same figures, in the wider fields."""

    def test_the_wide_forms_agree_with_the_old_ones(self):
        for what, size_kb, bits, options in [GEOMETRIES[2], GEOMETRIES[4], GEOMETRIES[8]]:
            with self.subTest(what):
                fi.mkfs(self.image, size_kb, bits, *options)
                fi.put(self.image, data_of(5000, 1), "FILE.BIN", self.work)
                bpb = fi.Bpb(self.image)
                raw = rawfat.RawFat(self.image)
                free = len(raw.free_clusters())
                size = bpb.bytes_per_sector
                lines = self.run_ops(["xdpb", "1"], ["free", "1"], ["xdpb", "1"], ["xfree", "1"],
                                     ["lread", "0", "1", "2", self.host("long")],
                                     ["sread", "0", "1", "2", self.host("short")],
                                     ["lwrite", "0", str(bpb.total_sectors - 1), self.host("last", b"L" * size)],
                                     ["lread", "0", str(bpb.total_sectors), "1", self.host("past")])
                self.assertEqual(lines[0], "xdpb 0000 " + fi.hex_bytes(fi.ext_dpb(bpb, 0)))
                self.assertEqual(lines[2], "xdpb 0000 " + fi.hex_bytes(fi.ext_dpb(bpb, 0, free)))
                self.assertEqual(lines[3], "xfree 0000 %d %d %d %d" % (bpb.sectors_per_cluster, free, size,
                                                                       bpb.clusters))
                self.assertEqual(lines[4:], ["lread 0000", "sread 0000", "lwrite 0000", "lread 0408"])
                self.assertEqual(read_file(self.host("long")), read_file(self.host("short")))
                self.assertEqual(raw.read((bpb.total_sectors - 1) * size, size), b"L" * size)
                self.assertClean()

    def test_a_directory_drive_and_a_letter_without_a_drive(self):
        fi.mkfs(self.image, 1440, 12)
        folder = os.path.join(self.work, "folder")
        os.mkdir(folder)
        lines = self.run_ops(["dpb", "2"], ["xdpb", "2"], ["xfree", "4"], ["xdpb", "4"],
                             ["lread", "1", "0", "1", self.host("none")],
                             ["lread", "3", "0", "1", self.host("none")],
                             drives={"A": self.image, "B": folder})
        dpb = [int(b, 16) for b in lines[0].split()[2:]]
        xdpb = [int(b, 16) for b in lines[1].split()[2:]]
        # The made-up layout of 1Fh, the same in the wider fields.
        self.assertEqual(xdpb[:15], dpb[:15])
        self.assertEqual(struct.unpack_from("<HH", bytes(xdpb), 0x0F), (dpb[15], dpb[16] | dpb[17] << 8))
        self.assertEqual(struct.unpack_from("<IIII", bytes(xdpb), 0x29), (4, 65525, 1, 0))
        self.assertEqual(lines[2:], ["xfree 000f 0 0 0 0", "xdpb 000f " + fi.hex_bytes(bytes(61)),
                                     "lread 8002", "lread 0201"])


class BadSectors(ImageTest):
    """DOSDRIVE_A_BAD: every read and write that touches a listed sector fails."""

    def setUp(self):
        super().setUp()
        fi.mkfs(self.image, 1440, 12)
        fi.put(self.image, data_of(5000, 1), "FILE.BIN", self.work)
        self.raw = rawfat.RawFat(self.image)
        _, e = self.raw.entry(b"FILE    BIN")
        self.chain = self.raw.chain(e.start)
        self.file_sector = self.raw.first_data_sector + self.chain[3] - 2  # the 4th sector of the file

    def test_file_services_take_the_critical_error_path(self):
        bad = {"A": str(self.file_sector)}
        cases = [
            ([["get", "A:\\FILE.BIN", self.host("out"), "512"]], ["get 000d 1536"]),
            ([["critical", "on"], ["get", "A:\\FILE.BIN", self.host("out"), "512"]],
             ["critical on", "get 3f00 1536"]),
            ([["critical", "on"], ["poke", "A:\\FILE.BIN", "1536", "x"]], ["critical on", "poke 4000 0"]),
            ([["critical", "on"], ["poke", "A:\\FILE.BIN", "100", "x"]], ["critical on", "poke 0000 1"]),
        ]
        for groups, expected in cases:
            with self.subTest(groups):
                self.assertEqual(self.run_ops(*groups, bad=bad), expected)
        self.assertClean()

    def test_a_bad_fat_or_directory_sector(self):
        fat_sector = str(self.raw.reserved)
        root_sector = str(self.raw.first_root_sector)
        cases = [
            (fat_sector, [["critical", "on"], ["get", "A:\\FILE.BIN", self.host("out")]], ["critical on", "get 3f00 0"]),
            (fat_sector, [["critical", "on"], ["put", self.host("x", b"x"), "A:\\NEW.BIN"]],
             ["critical on", "put 4000 0"]),
            (root_sector, [["critical", "on"], ["ls", "A:\\*.*", "16"]], ["critical on", "ls 4e00"]),
            (root_sector, [["open", "A:\\FILE.BIN", "0"]], ["open 000d"]),
        ]
        for bad, groups, expected in cases:
            with self.subTest(bad=bad, groups=groups):
                self.assertEqual(self.run_ops(*groups, bad={"A": bad}), expected)
        self.assertClean()

    def test_absolute_transfers_stop_at_the_bad_sector(self):
        with open(self.image, "rb") as f:
            image = f.read()
        lines = self.run_ops(["sread", "0", "100", "10", self.host("read")],
                             ["swrite", "0", "200", self.host("write", b"\xaa" * 5120)],
                             ["sread", "0", "105", "1", self.host("one")], bad={"A": "105,207-300"})
        self.assertEqual(lines, ["sread 0408", "swrite 0408", "sread 0408"])
        got = read_file(self.host("read"))
        self.assertEqual(got, image[100 * 512:105 * 512] + bytes(5 * 512))
        with open(self.image, "rb") as f:
            after = f.read()
        self.assertEqual(after[200 * 512:207 * 512], b"\xaa" * 7 * 512)
        self.assertEqual(after[207 * 512:210 * 512], image[207 * 512:210 * 512])


class ReadOnlyImage(ImageTest):
    """An image the host lets us read only: reads work, and every write fails as on a
    write-protected disk, through the critical-error path."""

    def setUp(self):
        super().setUp()
        fi.mkfs(self.image, 1440, 12)
        fi.put(self.image, b"kept", "KEPT.TXT", self.work)
        with open(self.image, "rb") as f:
            self.before = f.read()
        self.protect = None
        if os.geteuid() == 0:
            # The owner of every file: only the immutable flag keeps it from writing.
            if subprocess.run(["chattr", "+i", self.image], stderr=subprocess.DEVNULL).returncode == 0:
                self.protect = ["chattr", "-i", self.image]
        else:
            os.chmod(self.image, 0o444)
            self.protect = ["true"]
        if self.protect is None:
            self.skipTest("the file system here cannot make the image read-only")

    def tearDown(self):
        if self.protect:
            subprocess.run(self.protect)
        super().tearDown()

    def test_writes_fail_as_on_a_write_protected_disk(self):
        lines = self.run_ops(["cat", "A:\\KEPT.TXT"], ["critical", "on"],
                             ["put", self.host("x", b"x"), "A:\\NEW.TXT"], ["del", "A:\\KEPT.TXT"],
                             ["ren", "A:\\KEPT.TXT", "A:\\OTHER.TXT"], ["attr", "A:\\KEPT.TXT", "1"],
                             ["poke", "A:\\KEPT.TXT", "0", "y"], ["swrite", "0", "100", self.host("s", bytes(512))],
                             ["sread", "0", "0", "1", self.host("boot")], ["critical", "off"],
                             ["del", "A:\\KEPT.TXT"])
        self.assertEqual(lines, ["cat 0000 4 6b657074", "critical on", "put 3c00 0", "del 4100", "ren 5600",
                                 "attr 4301", "poke 4000 0", "swrite 0300", "sread 0000", "critical off",
                                 "del 000d"])
        with open(self.image, "rb") as f:
            self.assertEqual(f.read(), self.before)


class Partitions(ImageTest):
    def setUp(self):
        super().setUp()
        fi.partitioned_disk(self.image, [(0x83, 64, 64), (0x06, 2048, 32768), (0x01, 36864, 2880)], 40000)
        fi.mkfs_partition(self.image, 2048, 32768, 16)
        fi.mkfs_partition(self.image, 36864, 2880, 12)

    def extract(self, first, sectors):
        path = self.host("part-%d.img" % first)
        with open(self.image, "rb") as f:
            f.seek(first * 512)
            data = f.read(sectors * 512)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def test_partitions_are_drives(self):
        lines = self.run_ops(["put", self.host("one", b"first"), "A:\\ONE.TXT"],
                             ["put", self.host("two", b"second"), "B:\\TWO.TXT"],
                             ["put", self.host("three", b"third"), "C:\\THREE.TXT"],
                             ["sread", "1", "0", "1", self.host("boot")],
                             ["sread", "1", "2880", "1", self.host("past")],
                             drives={"A": self.image, "B": self.image + "#3", "C": self.image + "#2"})
        self.assertEqual(lines, ["put 0000 5", "put 0000 6", "put 0003 0", "sread 0000", "sread 0408"])
        with open(self.image, "rb") as f:
            f.seek(36864 * 512)
            self.assertEqual(read_file(self.host("boot")), f.read(512))
        first = self.extract(2048, 32768)
        second = self.extract(36864, 2880)
        self.assertClean(first)
        self.assertClean(second)
        self.assertEqual(h.mtype(first, "ONE.TXT"), b"first")
        self.assertEqual(h.mtype(second, "TWO.TXT"), b"second")

    def test_refused_settings(self):
        cases = [
            ({"A": "#4"}, "DOSDRIVE_A: partition 4 does not exist (%s#4)"),
            ({"A": "#5"}, "DOSDRIVE_A: partition 5 does not exist (%s#5)"),
            ({"A": "#0"}, "DOSDRIVE_A: partition number 0 (partitions are numbered from 1) (%s#0)"),
            ({"A": "#1"}, "DOSDRIVE_A: partition 1 holds no FAT volume (%s#1)"),
            ({"A": "", "B": "#2"}, "DOSDRIVE_B: the volume is already a drive of this run (%s#2)"),
        ]
        for settings, line in cases:
            with self.subTest(settings):
                drives = {k: self.image + v for k, v in settings.items()}
                r, _ = fi.dosops(DOSOPS, ["free", "1"], drives=drives)
                self.assertEqual(r.err.strip().splitlines()[-1], line % self.image)

    def test_a_table_without_fat_partitions(self):
        fi.partitioned_disk(self.image, [(0x83, 64, 2000)], 4000)
        r, lines = fi.dosops(DOSOPS, ["free", "1"], drives={"A": self.image})
        self.assertEqual(r.err, "DOSDRIVE_A: no FAT partition (%s)\n" % self.image)
        self.assertEqual(lines, ["free ffff 0 0 0 0"])


class Refusals(ImageTest):
    """Volumes the image drives cannot serve are no drive, with one standard-error line."""

    def check(self, reason, bad=None):
        r, lines = fi.dosops(DOSOPS, ["free", "1"], drives={"A": self.image}, bad=bad)
        self.assertEqual(r.err, "DOSDRIVE_A: %s (%s)\n" % (reason, self.image))
        self.assertEqual(lines, ["free ffff 0 0 0 0"])

    def test_volumes_beyond_the_limits(self):
        cases = [
            ("64 KB clusters", lambda: fi.mkfs(self.image, 600000, 32, "-s", "128"),
             "clusters of 65,536 bytes (at most 32 KB)"),
            ("garbage", lambda: self.host("disk.img", data_of(100000, 3)), "not a FAT volume"),
            ("tiny", lambda: self.host("disk.img", b"\xeb\x3c\x90" + bytes(97)),
             "too small to hold a FAT volume"),
            ("4,080 clusters", self.make_4080_clusters,
             "4,080 clusters (4,079 to 4,084 give no safe FAT width)"),
        ]
        for what, make, reason in cases:
            with self.subTest(what):
                make()
                self.check(reason)

    def test_other_file_systems_are_named(self):
        cases = [
            ("NTFS", ["mkfs.ntfs", "-F", "-f", "-q"], "an NTFS volume"),
            ("ext4", ["mkfs.ext4", "-q", "-F"], "an ext4 file system"),
            ("ext3", ["mkfs.ext3", "-q", "-F"], "an ext3 file system"),
            ("ext2", ["mkfs.ext2", "-q", "-F"], "an ext2 file system"),
        ]
        for what, command, found in cases:
            with self.subTest(what):
                with open(self.image, "wb") as f:
                    f.truncate(16 << 20)
                h.require_tool(command[0])
                subprocess.run(command + [self.image], check=True, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
                self.check(found + ", not FAT12, FAT16 or FAT32")

    def make_4080_clusters(self):
        fi.mkfs(self.image, 1440, 12)
        raw = rawfat.RawFat(self.image)
        fat_sectors = 12  # large enough for 4,082 entries
        total = raw.reserved + raw.fat_count * fat_sectors + raw.root_sectors + 4080
        raw.write(19, struct.pack("<H", total))
        raw.write(22, struct.pack("<H", fat_sectors))
        with open(self.image, "r+b") as f:
            f.truncate(total * 512)

    def test_a_bad_sector_list_that_does_not_parse(self):
        fi.mkfs(self.image, 1440, 12)
        self.check('bad sector list: "x" does not start with a sector number', bad={"A": "12,x"})

    def test_an_image_another_program_holds(self):
        fi.mkfs(self.image, 1440, 12)
        with open(self.image, "rb") as f:
            fcntl.flock(f, fcntl.LOCK_EX)
            self.check("the image is in use by another program")
        self.assertEqual(self.run_ops(["free", "1"]), ["free 0000 1 2847 512 2847"])


class DamagedVolumes(ImageTest):
    """Chains that loop or leave the volume, and directories whose chains loop: every run
    ends, nothing is read or written outside the image."""

    def setUp(self):
        super().setUp()
        fi.mkfs(self.image, 1440, 12)
        fi.mtools("mmd", "-i", self.image, "::/SUB")
        for i in range(46):
            fi.put(self.image, b"x", "SUB/F%02d.TXT" % i, self.work)  # 48 entries: 3 full clusters
        fi.put(self.image, data_of(3000, 1), "LOOP.BIN", self.work)
        fi.put(self.image, data_of(3000, 2), "FAR.BIN", self.work)
        fi.put(self.image, data_of(3000, 3), "SHORT.BIN", self.work)
        raw = rawfat.RawFat(self.image)
        self.raw = raw
        loop = raw.chain(raw.entry(b"LOOP    BIN")[1].start)
        raw.fat_set(loop[3], loop[1])  # the 4th cluster leads back to the 2nd
        far = raw.chain(raw.entry(b"FAR     BIN")[1].start)
        raw.fat_set(far[2], 0xFEF)  # past the last cluster
        short = raw.chain(raw.entry(b"SHORT   BIN")[1].start)
        raw.fat_set(short[1], 0xFFF)  # ends after 2 of its 6 clusters
        sub = raw.chain(raw.entry(b"SUB        ")[1].start)
        raw.fat_set(sub[-1], sub[0])  # the directory loops

    def test_runs_end_and_fail_cleanly(self):
        lines = self.run_ops(["get", "A:\\LOOP.BIN", self.host("loop"), "512"],
                             ["get", "A:\\FAR.BIN", self.host("far"), "512"],
                             ["get", "A:\\SHORT.BIN", self.host("short"), "512"],
                             ["poke", "A:\\SHORT.BIN", "2999", "zz"],
                             ["ls", "A:\\SUB\\F00.TXT", "16"],
                             ["put", self.host("n", b"new"), "A:\\SUB\\NEW.TXT"])
        self.assertEqual(lines[0], "get 000d 2048")
        self.assertEqual(lines[1], "get 000d 1536")
        self.assertEqual(lines[2], "get 000d 1024")
        self.assertEqual(lines[3], "poke 0000 2")  # the chain grows from where it ends
        # The looping directory is read to the largest directory there can be, so its
        # entries come round again, and then the search ends.
        found = [l for l in lines[4:-2] if l.startswith("entry")]
        self.assertTrue(len(found) >= 1 and all(l.startswith("entry F00.TXT") for l in found), lines)
        self.assertEqual(lines[-2], "ls 0012")
        self.assertEqual(lines[-1], "put 0005 0")  # no slot, and no growing a looping directory
        self.assertEqual(os.path.getsize(self.image), 2880 * 512)

    def test_held_bytes_are_the_clusters_of_the_chain(self):
        fi.put(self.image, data_of(1500, 4), "WHOLE.BIN", self.work)
        fi.put(self.image, b"", "EMPTY.BIN", self.work)
        free_before = self.raw.free_clusters()
        lines = self.run_ops(["held", "A:\\WHOLE.BIN"], ["held", "A:\\EMPTY.BIN"],
                             ["held", "A:\\SHORT.BIN"], ["held", "A:\\LOOP.BIN"],
                             ["held", "A:\\FAR.BIN"], ["critical", "on"],
                             ["held", "A:\\WHOLE.BIN"], bad={"A": "1-9"})
        # The FAT cannot be read: the file is open, its chain cannot be followed.
        self.assertEqual(lines[-1], "held 4480 0")
        lines = self.run_ops(["held", "A:\\WHOLE.BIN"], ["held", "A:\\EMPTY.BIN"],
                             ["held", "A:\\SHORT.BIN"], ["held", "A:\\LOOP.BIN"],
                             ["held", "A:\\FAR.BIN"])
        self.assertEqual(lines, ["held 0000 1536", "held 0000 0", "held 0000 1024",
                                 "held 0000 2048", "held 0000 1536"])
        # Asking allocates nothing.
        self.raw.reload()
        self.assertEqual(self.raw.free_clusters(), free_before)


if __name__ == "__main__":
    h.main()
