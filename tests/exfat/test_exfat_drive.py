"""exFAT volumes as image drives: made by mkfs.exfat, written and deleted through exfat-fuse
on a loop device, checked by fsck.exfat -n and dump.exfat. The drive's layout, free space and
absolute sectors below the file system; the dirty flag of a run; the DOS view (aliases,
searches in directory order, the file services); NQ and SX as a user runs them; damaged
volumes."""

import calendar
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "harness"))
import dosharness as h  # noqa: E402
import exfat  # noqa: E402

PROGRAMS = h.program_arguments(["dosops", "nq", "sx", "dosdrives"])
DOSOPS = PROGRAMS["dosops"]


def data_of(size, seed):
    """Bytes no other file holds by chance, the same for the same seed."""
    return random.Random(seed).randbytes(size)


class Boot:
    """The fields of an exFAT boot sector, read here as the referee of the drive's layout."""

    def __init__(self, volume):
        b = exfat.read_volume(volume, 0, 512)
        (self.volume_length, self.fat_offset, self.fat_length, self.heap_offset,
         self.cluster_count, self.root_cluster, _serial, _revision, self.flags,
         self.sector_shift, self.cluster_shift, self.fat_count, _drive,
         self.percent) = struct.unpack_from("<QIIIIIIHHBBBBB", b, 72)
        self.bytes_per_sector = 1 << self.sector_shift
        self.sectors_per_cluster = 1 << self.cluster_shift


def dosops(*groups, drives, bad=None):
    args = []
    for group in groups:
        args += [str(word) for word in group] + ["--"]
    r = h.run(DOSOPS, args, drives=drives, bad=bad, env={"PC_SCREEN": "virtual"}, timeout=300)
    return r, r.out.splitlines()


def xdpb(boot, drive, next_free, free):
    """The 61 bytes of 7302h on an exFAT volume."""
    shift = boot.cluster_shift
    mask = min(boot.sectors_per_cluster - 1, 255)
    first_root = boot.heap_offset + (boot.root_cluster - 2) * boot.sectors_per_cluster
    head = struct.pack("<BBHBBHBHHHHHIBBIHHH", drive, 0, boot.bytes_per_sector, mask, shift,
                       min(boot.fat_offset, 0xFFFF), boot.fat_count, 0, min(boot.heap_offset, 0xFFFF),
                       min(boot.cluster_count + 1, 0xFFFF), 0, min(first_root, 0xFFFF), 0, 0xF8, 0, 0,
                       min(next_free, 0xFFFF), free & 0xFFFF, free >> 16)
    return head + struct.pack("<HHHIIIII", 0, 0xFFFF, 0xFFFF, boot.heap_offset, boot.cluster_count + 1,
                              boot.fat_length, boot.root_cluster, next_free)


class ExfatTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="exfat-test-")
        self.image = os.path.join(self.work, "card.img")

    def tearDown(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def host(self, name, data):
        path = os.path.join(self.work, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def need_fuse(self):
        reason = exfat.fuse_usable()
        if reason:
            self.skipTest(reason)

    def need_loop(self):
        reason = exfat.loop_usable()
        if reason:
            self.skipTest(reason)

    def assert_clean(self, volume):
        code, report = exfat.fsck(volume)
        self.assertEqual(code, 0, report)

    def flags(self, volume):
        return struct.unpack("<H", exfat.read_volume(volume, 106, 2))[0]


class BelowTheFileSystem(ExfatTest):
    """What the tools that work below the file system get: 7302h, 7303h, 4409h, absolute
    sectors relative to the volume in the packet form, the disk reset, the dirty flag."""

    def volumes(self):
        yield "64 MB", exfat.make_volume(self.image, 64 << 20)
        if exfat.loop_usable() is None:
            yield "64 MB of 4 KB sectors in MBR", exfat.make_volume(self.image, 64 << 20, sector_bytes=4096,
                                                                    table="mbr")
            yield "8 GB in GPT", exfat.make_volume(self.image, 8 << 30, table="gpt")

    def test_layout_and_free_space(self):
        for what, volume in self.volumes():
            with self.subTest(what):
                boot = Boot(volume)
                r, lines = dosops(["xdpb", 1], ["xfree", 1], ["free", 1], ["dpb", 1], ["ioctl", 1],
                                  drives={"A": volume.setting})
                self.assertEqual(r.err, "")
                free = exfat.free_clusters(volume)
                expected = xdpb(boot, 0, 2, 0xFFFFFFFF)
                self.assertEqual(lines[0], "xdpb 0000 " + " ".join("%02x" % b for b in expected))
                self.assertEqual(lines[1], "xfree 0000 %d %d %d %d" % (
                    boot.sectors_per_cluster, free, boot.bytes_per_sector, boot.cluster_count))
                cluster = boot.sectors_per_cluster * boot.bytes_per_sector
                self.assertEqual(lines[2], "free 0000 %d %d %d %d" % (
                    32768 // boot.bytes_per_sector, min(free * cluster // 32768, 0xFFFF),
                    boot.bytes_per_sector, min(boot.cluster_count * cluster // 32768, 0xFFFF)))
                self.assertEqual(lines[3], "dpb 00ff" + " 00" * 18)
                self.assertEqual(lines[4], "ioctl 0000 0000")

    def test_absolute_sectors_and_the_dirty_flag(self):
        for what, volume in self.volumes():
            with self.subTest(what):
                boot = Boot(volume)
                bps = boot.bytes_per_sector
                last = boot.volume_length - 1
                mark = data_of(2 * bps, 5)
                source = self.host("mark", mark)
                got = os.path.join(self.work, "got")
                boot0 = os.path.join(self.work, "boot0")
                before = exfat.read_volume(volume, 0, 24 * bps)
                r, lines = dosops(["lwrite", 0, last - 1, source], ["lread", 0, 0, 1, boot0],
                                  ["lread", 0, last - 1, 2, got], ["lread", 0, last + 1, 1, got + "2"],
                                  ["lwrite", 0, last, source], ["sread", 0, 0, 1, got + "3"],
                                  ["reset"], drives={"A": volume.setting})
                self.assertEqual(r.err, "")
                # The last two sectors of the volume; none past its end; the 16-bit form
                # refused as on large volumes, even where the volume's sectors would fit it.
                self.assertEqual(lines, ["lwrite 0000", "lread 0000", "lread 0000", "lread 0408",
                                         "lwrite 0408", "sread 0207", "reset"])
                with open(got, "rb") as f:
                    self.assertEqual(f.read(), mark)
                # A transfer that meets the end moves the sectors before it.
                self.assertEqual(exfat.read_volume(volume, (last - 1) * bps, 2 * bps), mark[:bps] * 2)
                # The first write of the run set VolumeDirty; the end cleared it; no other
                # byte of the boot region changed.
                with open(boot0, "rb") as f:
                    seen = f.read()
                self.assertEqual(struct.unpack_from("<H", seen, 106)[0] & 2, 2)
                self.assertEqual(exfat.read_volume(volume, 0, 24 * bps), before)
                self.assertEqual(self.flags(volume) & 2, 0)
                self.assert_clean(volume)

    def test_an_absolute_write_of_sector_0_is_never_undone(self):
        volume = exfat.make_volume(self.image, 64 << 20)
        sector = os.path.join(self.work, "sector0")
        changed = os.path.join(self.work, "changed0")
        r, lines = dosops(["put", self.host("a", b"x"), "A:\\A.TXT"], ["lread", 0, 0, 1, sector],
                          drives={"A": volume.setting})
        with open(sector, "rb") as f:
            data = bytearray(f.read())
        self.assertEqual(data[106] & 2, 2)  # dirty while the run writes
        data[300] ^= 0x5A  # boot code, as a tool below the file system may write it
        with open(changed, "wb") as f:
            f.write(data)
        r, lines = dosops(["put", self.host("b", b"y"), "A:\\B.TXT"], ["lwrite", 0, 0, changed], ["reset"],
                          ["put", self.host("c", b"z"), "A:\\C.TXT"], drives={"A": volume.setting})
        self.assertEqual(lines, ["put 0000 1", "lwrite 0000", "reset", "put 0000 1"])
        after = exfat.read_volume(volume, 0, 512)
        self.assertEqual(after[300], data[300])
        self.assertEqual(after[106] & 2, 0)
        self.assertEqual(after[:106] + after[108:112] + after[113:], bytes(data[:106] + data[108:112] + data[113:]))

    def test_the_volume_label_only_for_its_mask(self):
        volume = exfat.make_volume(self.image, 64 << 20, label="Camera 01")
        r, lines = dosops(["ls", "A:\\*.*", "08"], ["ls", "A:\\*.*", "37"], ["ls", "A:\\NOPE*.*", "08"],
                          drives={"A": volume.setting})
        self.assertEqual([l.split(" 08 ")[0] for l in lines], ["entry CAMERA 0.1", "ls 0012", "ls 0012", "ls 0012"])

    def test_devices(self):
        """exFAT on a loop device of 4 KB sectors, and on a partitioned one through #1."""
        self.need_loop()
        volume = exfat.make_volume(self.image, 64 << 20, sector_bytes=4096)
        with exfat.loop_device(self.image, sector_bytes=4096) as device:
            r, lines = dosops(["put", self.host("a", b"on a device"), "A:\\DEVICE.TXT"], ["xdpb", 1],
                              drives={"A": device})
        self.assertEqual(r.err, "")
        self.assertEqual(lines[0], "put 0000 11")
        self.assertEqual(lines[1].split()[2:6], ["00", "00", "00", "10"])  # 4,096-byte sectors
        self.assert_clean(volume)
        volume = exfat.make_volume(self.image, 64 << 20, table="gpt")
        with exfat.loop_device(self.image) as device:
            r, lines = dosops(["put", self.host("b", b"by number"), "A:\\NUMBER.TXT"], drives={"A": device + "#1"})
        self.assertEqual((r.err, lines), ("", ["put 0000 9"]))
        self.assert_clean(volume)

    def test_a_volume_found_dirty_stays_dirty(self):
        volume = exfat.make_volume(self.image, 64 << 20)
        flags = self.flags(volume)
        exfat.write_volume(volume, 106, struct.pack("<H", flags | 2))
        r, lines = dosops(["put", self.host("a", b"x"), "A:\\A.TXT"], drives={"A": volume.setting})
        self.assertEqual(lines, ["put 0000 1"])
        self.assertEqual(self.flags(volume), flags | 2)

    def test_a_partitioned_image_without_a_number_uses_its_exfat_partition(self):
        self.need_loop()
        volume = exfat.make_volume(self.image, 64 << 20, table="mbr")
        r, lines = dosops(["put", self.host("a", b"found"), "A:\\FOUND.TXT"], ["xdpb", 1],
                          drives={"A": volume.image})
        self.assertEqual(r.err, "")
        self.assertEqual(lines[0], "put 0000 5")
        self.assertEqual(lines[1].split()[:2], ["xdpb", "0000"])
        self.assert_clean(volume)

    def test_clusters_of_32_mb(self):
        volume = exfat.make_volume(self.image, 2 << 30, cluster_bytes=32 << 20)
        data = data_of(100000, 9)
        many = [["put", self.host("n%d" % i, b"%d" % i), "A:\\F%03d.TXT" % i] for i in range(40)]
        r, lines = dosops(["put", self.host("a", data), "A:\\BIG.BIN"], ["held", "A:\\BIG.BIN"], *many,
                          ["get", "A:\\BIG.BIN", os.path.join(self.work, "back")], ["xfree", 1],
                          drives={"A": volume.setting})
        self.assertEqual(lines[:2], ["put 0000 100000", "held 0000 %d" % (32 << 20)])
        self.assertEqual(lines[-2], "get 0000 100000")
        with open(os.path.join(self.work, "back"), "rb") as f:
            self.assertEqual(f.read(), data)
        self.assertEqual(lines[-1].split()[1:3], ["0000", "65536"])
        self.assert_clean(volume)

    def test_bad_sectors_fail_where_they_lie(self):
        volume = exfat.make_volume(self.image, 64 << 20)
        r, lines = dosops(["put", self.host("a", data_of(20000, 3)), "A:\\A.BIN"],
                          ["put", self.host("b", b"fine"), "A:\\B.TXT"], drives={"A": volume.setting})
        boot = Boot(volume)
        # The sectors of A.BIN: the first cluster after the bitmap, up-case table and root.
        with open(self.image, "rb") as f:
            f.seek(boot.heap_offset * boot.bytes_per_sector)
            heap = f.read(64 * boot.sectors_per_cluster * boot.bytes_per_sector)
        first = heap.find(data_of(20000, 3)[:512]) // boot.bytes_per_sector + boot.heap_offset
        r, lines = dosops(["cat", "A:\\B.TXT"], ["get", "A:\\A.BIN", os.devnull], ["lread", 0, first, 1, os.devnull],
                          drives={"A": volume.setting}, bad={"A": "%d" % (first + 2)})
        self.assertEqual(r.err, "")
        self.assertEqual(lines[0], "cat 0000 4 66696e65")
        self.assertEqual(lines[1].split()[1], "000d")
        self.assertEqual(lines[2], "lread 0000")

    def test_an_unreadable_root_leaves_the_sectors_reachable(self):
        volume = exfat.make_volume(self.image, 64 << 20)
        boot = Boot(volume)
        root = boot.heap_offset + (boot.root_cluster - 2) * boot.sectors_per_cluster
        r, lines = dosops(["xdpb", 1], ["ls", "A:\\*.*", "37"], ["lread", 0, root + boot.sectors_per_cluster, 1,
                                                                 os.devnull], ["lread", 0, root, 1, os.devnull],
                          drives={"A": volume.setting}, bad={"A": str(root)})
        self.assertEqual(r.err, "")
        self.assertEqual([l.split()[1] for l in lines], ["0000", "000d", "0000", "0408"])

    def test_a_run_that_ends_with_exit_closes_its_drives(self):
        # The drive table goes with the program's statics, after those it was opened with.
        fat = os.path.join(self.work, "fat.img")
        subprocess.run(["mkfs.fat", "-C", fat, "1440"], check=True, stdout=subprocess.DEVNULL)
        volume = exfat.make_volume(self.image, 64 << 20)
        for what, setting in (("FAT", fat), ("exFAT", volume.setting)):
            with self.subTest(what):
                r, _ = dosops(["put", self.host("a", b"x"), "A:\\A.TXT"], ["no-such-operation"], drives={"A": setting})
                self.assertEqual((r.code, r.err), (2, "unknown operation no-such-operation\n"))

    def test_a_run_that_only_reads_writes_nothing(self):
        volume = exfat.make_volume(self.image, 64 << 20)
        with open(self.image, "rb") as f:
            before = f.read()
        r, lines = dosops(["ls", "A:\\*.*", "37"], ["xfree", 1], ["lread", 0, 0, 4, os.devnull],
                          drives={"A": volume.setting})
        self.assertEqual(lines[0], "ls 0012")
        with open(self.image, "rb") as f:
            self.assertEqual(f.read(), before)



def utf16(name):
    return name.encode("utf-16-le")


def names_in(volume, name):
    """How many times each piece of a name that one name entry holds (15 characters, in
    UTF-16) lies anywhere in the volume."""
    pieces = [utf16(name[i:i + 15]) for i in range(0, len(name), 15)]
    return [exfat.count_in_volume(volume, piece) for piece in pieces]


class DosView(ExfatTest):
    """Names, searches and the file services on files exfat-fuse wrote, with fsck.exfat
    and exfat-fuse itself as referees of what our runs leave."""

    # In the order exfat-fuse creates them, which is the directory's order.
    THEIRS = [("zeta.txt", b"zeta"), ("Loewe notes.doc", b"long name\r\n"), ("LO5850~1.DOC", b"its alias"),
              ("a+b=c.txt", b"plus"), ("\u00dcberblick.txt", b"umlaut"),
              ("A name of forty characters, all in one.txt", data_of(5000, 1)), ("Sub", None),
              ("Sub/inner file.bin", data_of(70000, 2))]

    def setUp(self):
        super().setUp()
        self.need_fuse()
        self.volume = exfat.make_volume(self.image, 64 << 20)
        with exfat.mounted(self.volume) as root:
            for name, data in self.THEIRS:
                path = os.path.join(root, name)
                if data is None:
                    os.mkdir(path)
                else:
                    with open(path, "wb") as f:
                        f.write(data)

    def ops(self, *groups, bad=None):
        r, lines = dosops(*groups, drives={"A": self.volume.setting}, bad=bad)
        self.assertEqual(r.err, "")
        self.assert_clean(self.volume)
        return lines

    def listed(self, lines):
        return [line.split()[1] for line in lines if line.startswith("entry ")]

    def test_aliases_in_directory_order_as_a_directory_drive_makes_them(self):
        lines = self.ops(["ls", "A:\\*.*", "37"], ["ls", "A:\\SUB\\*.*", "37"])
        shown = self.listed(lines)
        # The same names on a directory drive give the same aliases (it lists them in the
        # byte order of their DOS names; the volume in its own order).
        host = os.path.join(self.work, "host")
        os.makedirs(os.path.join(host, "Sub"))
        for name, data in self.THEIRS:
            if data is not None:
                with open(os.path.join(host, name), "wb") as f:
                    f.write(data)
        r, dir_lines = dosops(["ls", "C:\\*.*", "37"], ["ls", "C:\\SUB\\*.*", "37"], drives={"C": host})
        self.assertEqual(sorted(shown), sorted(self.listed(dir_lines)))
        self.assertEqual(shown[:3], ["ZETA.TXT", "LO5850~2.DOC", "LO5850~1.DOC"])
        self.assertEqual(shown[6], "SUB")
        self.assertEqual(shown[7:9], [".", ".."])
        self.assertTrue(shown[3].startswith("AB") and shown[3].endswith("~1.TXT"), shown[3])
        self.assertRegex(shown[4], r"^BE[0-9A-F]{4}~1\.TXT$")
        # Each alias reads its own file.
        reads = [["cat", "A:\\" + alias] for alias in shown[:6]] + [["cat", "A:\\SUB\\" + shown[9]]]
        got = [line.split()[3] for line in self.ops(*reads)]
        theirs = [d for _, d in self.THEIRS if d is not None]
        self.assertEqual(got, [d.hex() for d in theirs])

    def test_dosdrives_shows_each_long_name(self):
        r = h.run(PROGRAMS["dosdrives"], ["A:\\"], drives={"A": self.volume.setting})
        self.assertEqual(r.code, 0, r)
        out = r.stdout.decode("utf-8").splitlines()
        self.assertEqual(out[0], "A: is an exFAT image drive: each name is shown beside its DOS name")
        self.assertTrue(out[2].startswith("LO5850~2 DOC          11  ") and out[2].endswith("  Loewe notes.doc"),
                        out[2])
        self.assertTrue(out[5].endswith("  \u00dcberblick.txt"), out[5])
        self.assertEqual(out[-1], "7 entries")

    def test_names_resolve_without_case_and_through_aliases(self):
        lines = self.ops(["attr", "A:\\ZETA.TXT"], ["attr", "A:\\SUB"], ["cd", "A:\\SUB"], ["pwd", "1"],
                         ["cat", "A:\\NOSUCH.TXT"], ["ls", "A:\\NOSUCH\\*.*", "37"])
        self.assertEqual(lines, ["attr 0000 20", "attr 0000 10", "cd 0000", "pwd 0000 \\SUB", "cat 0002 0 ",
                                 "ls 0003"])

    def test_new_files_take_the_name_given_and_grow(self):
        big = data_of(300000, 3)
        many = [["put", self.host("n%d" % i, b"%d" % i), "A:\\SUB\\F%02d.TXT" % i] for i in range(60)]
        lines = self.ops(["put", self.host("big", big), "A:\\BIG.BIN", "10000"], *many,
                         ["put", self.host("one", b"one"), "A:\\ONE.TXT"],
                         ["poke", "A:\\ONE.TXT", "3", "more"], ["cut", "A:\\BIG.BIN", "100000"],
                         ["poke", "A:\\ZETA.TXT", "4", "-grown"], ["ls", "A:\\SUB\\F5?.TXT", "0"])
        self.assertEqual(lines[0], "put 0000 300000")
        self.assertEqual(len(self.listed(lines)), 10)
        with exfat.mounted(self.volume) as root:
            self.assertEqual(open(os.path.join(root, "BIG.BIN"), "rb").read(), big[:100000])
            self.assertEqual(open(os.path.join(root, "ONE.TXT"), "rb").read(), b"onemore")
            # zeta.txt had one cluster and ONE.TXT came after it: it grew as a chain.
            self.assertEqual(open(os.path.join(root, "zeta.txt"), "rb").read(), b"zeta-grown")
            names = os.listdir(os.path.join(root, "Sub"))
            self.assertEqual(sorted(n for n in names if n.startswith("F")), ["F%02d.TXT" % i for i in range(60)])
            self.assertEqual(open(os.path.join(root, "Sub", "F42.TXT"), "rb").read(), b"42")
        self.assertEqual(self.ops(["held", "A:\\BIG.BIN"])[0], "held 0000 102400")

    def test_rename_and_delete_leave_no_readable_name(self):
        long_name = "A name of forty characters, all in one.txt"
        self.assertEqual(names_in(self.volume, long_name), [1, 1, 1])
        alias = self.listed(self.ops(["ls", "A:\\*.*", "16"]))[5]
        inner = self.listed(self.ops(["ls", "A:\\SUB\\*.BIN", "16"]))[0]
        free_before = exfat.free_clusters(self.volume)
        lines = self.ops(["ren", "A:\\" + alias, "A:\\SHORT.TXT"], ["ren", "A:\\LO5850~2.DOC", "A:\\SUB\\L.DOC"],
                         ["del", "A:\\SUB\\" + inner], ["ren", "A:\\SHORT.TXT", "A:\\SUB"],
                         ["del", "A:\\SUB"], ["del", "A:\\NOSUCH.TXT"], ["ren", "A:\\ZETA.TXT", "A:\\ZETA.TXT"])
        self.assertEqual(lines, ["ren 0000", "ren 0000", "del 0000", "ren 0005", "del 0005", "del 0002", "ren 0005"])
        for name in (long_name, "Loewe notes.doc"):
            self.assertEqual(max(names_in(self.volume, name)), 0, name)
        with exfat.mounted(self.volume) as root:
            self.assertEqual(open(os.path.join(root, "SHORT.TXT"), "rb").read(), data_of(5000, 1))
            self.assertEqual(open(os.path.join(root, "Sub", "L.DOC"), "rb").read(), b"long name\r\n")
        self.assertGreater(exfat.free_clusters(self.volume), free_before)

    def test_attributes_and_times(self):
        lines = self.ops(["attr", "A:\\ZETA.TXT", "21"], ["attr", "A:\\ZETA.TXT"], ["del", "A:\\ZETA.TXT"],
                         ["open", "A:\\ZETA.TXT", "1"], ["attr", "A:\\ZETA.TXT", "20"],
                         ["touch", "A:\\ZETA.TXT", "6820", "0e61"], ["stamp", "A:\\ZETA.TXT"])
        self.assertEqual(lines[:5], ["attr 0000", "attr 0000 21", "del 0005", "open 0005", "attr 0000"])
        self.assertEqual(lines[6], "stamp 0000 6820 0e61")
        with exfat.mounted(self.volume) as root:
            stamp = os.stat(os.path.join(root, "zeta.txt")).st_mtime
        self.assertEqual(time_tuple(stamp), (1987, 3, 1, 13, 1, 0))

    def test_times_written_in_another_zone_show_in_local_time(self):
        # exfat-fuse in Kolkata (UTC+05:30) stamps 13:05 UTC as 18:35 with its offset.
        saved = os.environ.get("TZ")
        os.environ["TZ"] = "Asia/Kolkata"
        try:
            with exfat.mounted(self.volume) as root:
                stamp = calendar.timegm((1987, 3, 1, 13, 5, 0))
                os.utime(os.path.join(root, "zeta.txt"), (stamp, stamp))
        finally:
            if saved is None:
                del os.environ["TZ"]
            else:
                os.environ["TZ"] = saved
        for zone, time_word in (("UTC", "68a0"), ("Asia/Kolkata", "9460"), ("America/New_York", "40a0")):
            r = h.run(DOSOPS, ["ls", "A:\\ZETA.TXT", "0"], drives={"A": self.volume.setting},
                      env={"PC_SCREEN": "virtual", "TZ": zone})
            self.assertEqual(r.out.splitlines()[0], "entry ZETA.TXT 20 4 0e61 " + time_word, zone)

    def test_a_file_open_is_neither_deleted_nor_renamed(self):
        lines = self.ops(["hold", "A:\\ZETA.TXT"], ["del", "A:\\ZETA.TXT"], ["ren", "A:\\ZETA.TXT", "A:\\Z.TXT"],
                         ["create", "A:\\ZETA.TXT", "0"])
        self.assertEqual(lines, ["hold 0000", "del 0005", "ren 0005", "create 0005"])



# (what, size, sector bytes, partition table): the volumes people hold, each size and
# sector size and place at least once.
VOLUMES = [
    ("64 MB", 64 << 20, 512, None),
    ("64 MB of 4 KB sectors in MBR", 64 << 20, 4096, "mbr"),
    ("8 GB in MBR", 8 << 30, 512, "mbr"),
    ("8 GB of 4 KB sectors in GPT", 8 << 30, 4096, "gpt"),
    ("128 GB in GPT", 128 << 30, 512, "gpt"),
    ("128 GB of 4 KB sectors", 128 << 30, 4096, None),
]


class Programs(ExfatTest):
    """NQ and SX as a user runs them on exFAT volumes exfat-fuse filled."""

    def fill(self, volume):
        with exfat.mounted(volume) as root:
            os.mkdir(os.path.join(root, "Sub"))
            files = {"A long file name.txt": b"a long name\r\n", "Sub/Deep one.bin": data_of(70000, 1),
                     "Sub/GONE.BIN": data_of(40000, 2), "SMALL.TXT": b"small", "Sub/grown.bin": b"g" * 3000,
                     "Sub/after.bin": b"a" * 3000}
            for name, data in files.items():
                with open(os.path.join(root, name), "wb") as f:
                    f.write(data)
            # Grown after another file took the clusters that follow it: a FAT chain.
            with open(os.path.join(root, "Sub/grown.bin"), "ab") as f:
                f.write(data_of(200000, 4))
            os.remove(os.path.join(root, "Sub/GONE.BIN"))

    def each_volume(self, check):
        self.need_fuse()
        for what, size, sector_bytes, table in VOLUMES:
            with self.subTest(what):
                volume = exfat.make_volume(self.image, size, sector_bytes=sector_bytes, table=table)
                self.fill(volume)
                check(volume)

    def test_nq_comments_and_lists(self):
        self.each_volume(self.check_nq)

    def check_nq(self, volume):
        if True:
            r = h.run(PROGRAMS["nq"], ["A:\\SUB\\*.*", "a note"], drives={"A": volume.setting})
            self.assertEqual(r.code, 0, r)
            self.assertRegex(r.stdout, rb"de[0-9a-f]{4}~1 bin     70,000")
            r = h.run(PROGRAMS["nq"], ["A:\\SUB\\*.*", "/C"], drives={"A": volume.setting})
            self.assertEqual(r.code, 0, r)
            self.assertIn(b"  a note\r\n", r.stdout)
            boot = Boot(volume)
            free = exfat.free_clusters(volume) * boot.sectors_per_cluster * boot.bytes_per_sector
            free = min(free // 32768, 0xFFFF) * 32768
            self.assertIn(b"%13s bytes free" % "{:,}".format(free).encode(), r.stdout)
            self.assert_clean(volume)
            self.assertEqual(self.flags(volume) & 2, 0)
            with exfat.mounted(volume) as root:
                self.assertIn("NOTELO.NQ", os.listdir(os.path.join(root, "Sub")))
                with open(os.path.join(root, "Sub", "NOTELO.NQ"), "rb") as f:
                    self.assertIn(b"a note", f.read())

    def test_sx_wipes_and_leaves_no_name(self):
        self.each_volume(self.check_sx)

    def check_sx(self, volume):
        if True:
            free_before = exfat.free_clusters(volume)
            r = h.run(PROGRAMS["sx"], ["A:\\SUB\\*.BIN"], drives={"A": volume.setting}, keys=b"n")
            self.assertEqual(r.code, 0, r)
            self.assertEqual(r.out.count("Deleted."), 3, r)
            self.assert_clean(volume)
            self.assertEqual(self.flags(volume) & 2, 0)
            for name in ("Deep one.bin", "grown.bin", "after.bin"):
                self.assertEqual(max(names_in(volume, name)), 0, name)
            self.assertEqual(exfat.count_in_volume(volume, data_of(70000, 1)[:4096]), 0)
            self.assertEqual(exfat.count_in_volume(volume, data_of(200000, 4)[:4096]), 0)
            self.assertGreater(exfat.free_clusters(volume), free_before)
            with exfat.mounted(volume) as root:
                self.assertEqual(os.listdir(os.path.join(root, "Sub")), [])
                self.assertEqual(open(os.path.join(root, "SMALL.TXT"), "rb").read(), b"small")



def set_checksum(entries):
    total = 0
    for i, byte in enumerate(entries):
        if i not in (2, 3):
            total = ((0x8000 if total & 1 else 0) + (total >> 1) + byte) & 0xFFFF
    return total


def boot_checksum(region):
    total = 0
    for i, byte in enumerate(region):
        if i not in (106, 107, 112):
            total = ((0x80000000 if total & 1 else 0) + (total >> 1) + byte) & 0xFFFFFFFF
    return total


class DamagedVolumes(ExfatTest):
    """Boot regions, entry sets and cluster numbers that are wrong: the backup serves when
    the main boot region fails, a letter is refused with the reason when neither serves, and
    nothing crashes, hangs or writes outside the volume."""

    SENTINEL = b"outside the volume " * 100

    def setUp(self):
        super().setUp()
        self.need_loop()
        self.volume = exfat.make_volume(self.image, 64 << 20, table="mbr")
        # Bytes after the partition that no run may change.
        with open(self.image, "r+b") as f:
            f.seek(self.volume.offset + self.volume.size)
            f.write(self.SENTINEL)
        lines = self.ops(["put", self.host("a", data_of(10000, 1)), "A:\\FIRST.BIN"],
                         ["put", self.host("b", data_of(300000, 2)), "A:\\SECOND.BIN"],
                         ["put", self.host("c", b"third"), "A:\\THIRD.TXT"],
                         ["poke", "A:\\FIRST.BIN", "12280", "grown as a chain"])
        self.assertEqual(lines, ["put 0000 10000", "put 0000 300000", "put 0000 5", "poke 0000 16"])
        self.assert_clean(self.volume)
        self.boot = Boot(self.volume)
        self.bps = self.boot.bytes_per_sector

    def ops(self, *groups):
        r, lines = dosops(*groups, drives={"A": self.volume.setting})
        self.assertGreaterEqual(r.code, 0, r)  # no signal ended it
        self.last_err = r.err
        with open(self.image, "rb") as f:
            f.seek(self.volume.offset + self.volume.size)
            self.assertEqual(f.read(len(self.SENTINEL)), self.SENTINEL)
        return lines

    def root_entries(self):
        """(offset in the volume, 32 bytes) of each entry of the root's first cluster."""
        b = self.boot
        cluster = b.sectors_per_cluster * b.bytes_per_sector
        root = b.heap_offset * b.bytes_per_sector + (b.root_cluster - 2) * cluster
        data = exfat.read_volume(self.volume, root, cluster)
        return [(root + i, data[i:i + 32]) for i in range(0, cluster, 32)]

    def file_set(self, name):
        """(offset, entries) of the set whose first name entry begins with `name`."""
        entries = self.root_entries()
        for i, (at, e) in enumerate(entries):
            if e[0] == 0x85 and utf16(name) in entries[i + 2][1]:
                count = e[1] + 1
                return at, bytearray(b"".join(x for _, x in entries[i:i + count]))
        raise AssertionError("no set of " + name)

    def rewrite_set(self, name, change, fix_checksum=True):
        at, entries = self.file_set(name)
        change(entries)
        if fix_checksum:
            struct.pack_into("<H", entries, 2, set_checksum(entries))
        exfat.write_volume(self.volume, at, bytes(entries))

    def damage_boot(self, region):
        """Changes a byte of the boot code of the main (0) or backup (1) boot region."""
        at = region * 12 * self.bps + 200
        byte = exfat.read_volume(self.volume, at, 1)[0]
        exfat.write_volume(self.volume, at, bytes([byte ^ 0xFF]))

    def test_the_backup_serves_a_damaged_main_boot_region_and_is_never_written(self):
        self.damage_boot(0)
        before = exfat.read_volume(self.volume, 0, 24 * self.bps)
        lines = self.ops(["xfree", "1"], ["cat", "A:\\THIRD.TXT"], ["put", self.host("d", b"new"), "A:\\NEW.TXT"])
        self.assertEqual(self.last_err, "")
        self.assertEqual(lines[1:], ["cat 0000 5 7468697264", "put 0000 3"])
        self.assertEqual(lines[0].split()[1], "0000")
        self.assertEqual(exfat.read_volume(self.volume, 0, 24 * self.bps), before)

    def test_both_boot_regions_damaged_refuse_the_letter(self):
        self.damage_boot(0)
        self.damage_boot(1)
        lines = self.ops(["free", "1"], ["cat", "A:\\THIRD.TXT"])
        self.assertEqual(self.last_err, "DOSDRIVE_A: partition 1 holds an exFAT volume whose main and backup boot "
                                        "regions both fail their checksums (%s)\n" % self.volume.setting)
        self.assertEqual(lines[0], "free ffff 0 0 0 0")

    def test_geometry_beyond_the_limits_is_refused(self):
        cases = [("clusters of 64 MB", 109, 17, "an exFAT volume whose clusters exceed 32 MB"),
                 ("no FAT", 110, 0, "an exFAT volume whose boot sector gives no usable layout"),
                 ("a root past the heap", 96, 0xFFFFFF, "an exFAT volume whose boot sector gives no usable layout")]
        original = exfat.read_volume(self.volume, 0, 24 * self.bps)
        for what, offset, value, reason in cases:
            with self.subTest(what):
                region = bytearray(original[:12 * self.bps])
                if offset == 96:
                    struct.pack_into("<I", region, offset, value)
                else:
                    region[offset] = value
                total = boot_checksum(region[:11 * self.bps])
                region[11 * self.bps:] = struct.pack("<I", total) * (self.bps // 4)
                exfat.write_volume(self.volume, 0, bytes(region) * 2)
                self.ops(["free", "1"])
                self.assertEqual(self.last_err, "DOSDRIVE_A: partition 1 holds %s (%s)\n" % (reason,
                                                                                          self.volume.setting))

    def test_a_set_whose_checksum_fails_is_not_shown(self):
        self.rewrite_set("THIRD.TXT", lambda e: struct.pack_into("<Q", e, 32 + 24, 1 << 40), fix_checksum=False)
        lines = self.ops(["ls", "A:\\*.*", "37"], ["cat", "A:\\THIRD.TXT"],
                         ["put", self.host("e", b"other"), "A:\\OTHER.TXT"], ["cat", "A:\\OTHER.TXT"])
        self.assertEqual(lines, ["entry FIRST.BIN 20 12296 " + lines[0].split(" ", 4)[4],
                                 "entry SECOND.BIN 20 300000 " + lines[1].split(" ", 4)[4], "ls 0012",
                                 "cat 0002 0 ", "put 0000 5", "cat 0000 5 6f74686572"])

    def test_cluster_numbers_outside_the_volume(self):
        last = self.boot.cluster_count + 1
        # SECOND.BIN contiguous from a cluster past the end; FIRST.BIN's chain leads out.
        self.rewrite_set("SECOND.BIN", lambda e: struct.pack_into("<I", e, 32 + 20, last - 1))
        at, first = self.file_set("FIRST.BIN")
        start = struct.unpack_from("<I", first, 32 + 20)[0]
        fat = self.boot.fat_offset * self.bps
        exfat.write_volume(self.volume, fat + 4 * start, struct.pack("<I", last + 100))
        lines = self.ops(["cat", "A:\\SECOND.BIN"], ["held", "A:\\SECOND.BIN"],
                         ["poke", "A:\\SECOND.BIN", "299990", "past the end of the volume"],
                         ["held", "A:\\FIRST.BIN"], ["poke", "A:\\FIRST.BIN", "12000", "beyond"],
                         ["cat", "A:\\THIRD.TXT"], ["del", "A:\\SECOND.BIN"], ["del", "A:\\FIRST.BIN"],
                         ["ls", "A:\\*.*", "37"])
        cb = self.boot.sectors_per_cluster * self.bps
        self.assertEqual(lines[0], "cat 000d 0 ")
        self.assertEqual(lines[1], "held 0000 %d" % (2 * cb))
        self.assertEqual(lines[2].split()[1], "000d")
        self.assertEqual(lines[3], "held 0000 %d" % cb)
        self.assertEqual(lines[4].split()[1], "000d")
        self.assertEqual(lines[5:8], ["cat 0000 5 7468697264", "del 0000", "del 0000"])
        self.assertEqual([l.split()[1] for l in lines[8:]], ["THIRD.TXT", "0012"])

    def test_a_file_past_4_gb_is_listed_as_such_and_not_opened(self):
        self.rewrite_set("SECOND.BIN", lambda e: struct.pack_into("<Q", e, 32 + 24, 5 << 30))
        lines = self.ops(["ls", "A:\\SECOND.BIN", "0"], ["open", "A:\\SECOND.BIN", "0"],
                         ["create", "A:\\SECOND.BIN", "0"])
        self.assertEqual([l.split()[:4] for l in lines], [["entry", "SECOND.BIN", "20", "4294967295"], ["ls", "0012"],
                                                          ["open", "0005"], ["create", "0005"]])

    def test_chains_that_come_round_again(self):
        at, first = self.file_set("FIRST.BIN")
        start = struct.unpack_from("<I", first, 32 + 20)[0]
        fat = self.boot.fat_offset * self.bps
        # FIRST.BIN's first cluster leads back to itself; so does the root's.
        exfat.write_volume(self.volume, fat + 4 * start, struct.pack("<I", start))
        exfat.write_volume(self.volume, fat + 4 * self.boot.root_cluster, struct.pack("<I", self.boot.root_cluster))
        cb = self.boot.sectors_per_cluster * self.bps
        lines = self.ops(["held", "A:\\FIRST.BIN"], ["cat", "A:\\FIRST.BIN"], ["ls", "A:\\*.*", "37"],
                         ["put", self.host("d", b"new"), "A:\\NEW.TXT"], ["del", "A:\\FIRST.BIN"])
        self.assertEqual(lines[:2], ["held 0000 %d" % cb, "cat 000d 0 "])
        self.assertEqual([l.split()[1] for l in lines[2:]], ["FIRST.BIN", "SECOND.BIN", "THIRD.TXT", "0012",
                                                              "0000", "0000"])

    def test_a_bitmap_entry_missing_refuses_the_letter(self):
        for at, e in self.root_entries():
            if e[0] == 0x81:
                exfat.write_volume(self.volume, at, b"\x01")
        self.ops(["free", "1"])
        self.assertEqual(self.last_err, "DOSDRIVE_A: partition 1 holds an exFAT volume whose allocation bitmap "
                                        "cannot be found (%s)\n" % self.volume.setting)


def time_tuple(stamp):
    t = __import__("time").localtime(stamp)
    return (t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec)


if __name__ == "__main__":
    h.main()
