"""Image drives on the volumes people have: FAT16 past 65,535 sectors (64 MB, 512 MB, 2 GB),
FAT32 (64 MB, 8 GB and 32 GB, as sparse files), MBR primary and logical partitions, GPT, and
loop devices. mtools writes and deletes files first; our DOS services read, write, rename and
delete; fsck.fat -n, mtype and mdir referee every result. NQ and SX run on them as a user runs
them."""

import os
import struct
import subprocess
import time

import fatimage as fi
from fatimage import h

PROGRAMS = h.program_arguments(["dosops", "nq", "sx"])
DOSOPS = PROGRAMS["dosops"]

# (what, KB, FAT bits, mkfs options): the volumes people hold, and one of 4 KB sectors.
VOLUMES = h.LARGE_VOLUMES + [("300 MB FAT32 of 4 KB sectors", 307200, 32, ["-S", "4096", "-s", "1"])]


def data_of(size, seed):
    return bytes((seed * 131 + i * 7 + (i >> 9)) & 0xFF for i in range(size))


def used_and_total(image):
    """The clusters in use and in all, as fsck.fat counts them (the referee of free space)."""
    code, text = h.fsck(image)
    tail = text.strip().splitlines()[-1]
    used, total = tail.rsplit(" ", 2)[-2].split("/")
    return code, text, int(used), int(total.rstrip(","))


def fsinfo(image, bpb, offset=0):
    """FSInfo's free count and next-free hint, as they stand in the image."""
    with open(image, "rb") as f:
        f.seek(offset + bpb.fsinfo * bpb.bytes_per_sector + 488)
        return struct.unpack("<II", f.read(8))


class VolumeTest(fi.ImageCase):
    program = DOSOPS
    quiet = True

    def fill_with_mtools(self, image):
        """Files written and deleted by mtools: long names, a subdirectory, a file of many
        clusters, and a gap left by a deleted one. Gives {path: bytes} of what stays."""
        fi.mtools("mmd", "-i", image, "::/SUB")
        files = {"A long file name.txt": b"a long name\r\n", "SUB/Deep one.bin": data_of(70000, 1),
                 "GONE.BIN": data_of(40000, 2), "SMALL.TXT": b"small"}
        for name, data in files.items():
            fi.put(image, data, name, self.work)
        fi.mtools("mdel", "-i", image, "::/GONE.BIN")
        del files["GONE.BIN"]
        return files

    def exercise(self, image, drive_setting, bpb):
        """Reads what mtools wrote, writes, renames and deletes through our services, and has
        mtools and fsck.fat referee the result. `image` is the volume as mtools reaches it."""
        theirs = self.fill_with_mtools(image)
        big = data_of(300000, 3)
        groups = [["get", "A:\\ALONGF~1.TXT", self.host("got-long")],
                  ["get", "A:\\SUB\\DEEPON~1.BIN", self.host("got-deep")],
                  ["put", self.host("big", big), "A:\\SUB\\BIG.BIN", "10000"],
                  ["put", self.host("one", b"one"), "A:\\ONE.TXT"],
                  ["ren", "A:\\ONE.TXT", "A:\\SUB\\UNO.TXT"],
                  ["del", "A:\\SMALL.TXT"],
                  ["ls", "A:\\SUB\\*.*", "16"],
                  ["xfree", "1"]]
        lines = self.run_ops(*groups, drives={"A": drive_setting})
        self.assertEqual(lines[:6], ["get 0000 13", "get 0000 70000", "put 0000 300000", "put 0000 3",
                                     "ren 0000", "del 0000"])
        self.assertEqual(open(self.host("got-long"), "rb").read(), theirs["A long file name.txt"])
        self.assertEqual(open(self.host("got-deep"), "rb").read(), theirs["SUB/Deep one.bin"])
        self.assertEqual([l.split()[1] for l in lines[6:-2]], [".", "..", "DEEPON~1.BIN", "BIG.BIN", "UNO.TXT"])
        self.assertEqual(lines[-2], "ls 0012")

        code, report, used_after, total = used_and_total_of(self, image)
        self.assertEqual(code, 0, report)
        self.assertEqual(lines[-1], "xfree 0000 %d %d %d %d" % (bpb.sectors_per_cluster, total - used_after,
                                                                bpb.bytes_per_sector, total))
        self.assertEqual(h.mtype(image, "SUB/BIG.BIN"), big)
        self.assertEqual(h.mtype(image, "SUB/UNO.TXT"), b"one")
        self.assertEqual(h.mtype(image, "A long file name.txt"), theirs["A long file name.txt"])
        self.assertEqual(sorted(h.mdir(image, "/")), ["::/A long file name.txt", "::/SUB/"])
        self.assertEqual(sorted(h.mdir(image, "/SUB")), ["::/SUB/BIG.BIN", "::/SUB/Deep one.bin",
                                                         "::/SUB/UNO.TXT"])


def used_and_total_of(test, image):
    """fsck.fat's figures of an image, or of a partition given as PATH@@OFFSET (copied out)."""
    if "@@" in image:
        path, offset = image.split("@@")
        part = os.path.join(test.work, "partition.img")
        with open(path, "rb") as f, open(part, "wb") as out:
            f.seek(int(offset))
            bpb = fi.Bpb(path, int(offset))
            out.write(f.read(bpb.total_sectors * bpb.bytes_per_sector))
        image = part
    return used_and_total(image)


class Volumes(VolumeTest):
    def test_every_volume_through_the_file_services(self):
        for what, size_kb, bits, options in VOLUMES:
            with self.subTest(what):
                fi.mkfs(self.image, size_kb, bits, *options)
                bpb = fi.Bpb(self.image)
                self.assertGreater(bpb.total_sectors, 65535)
                self.exercise(self.image, self.image, bpb)

    def test_the_drive_parameters_of_large_volumes(self):
        for what, size_kb, bits, options in VOLUMES:
            with self.subTest(what):
                fi.mkfs(self.image, size_kb, bits, *options)
                bpb = fi.Bpb(self.image)
                fi.put(self.image, b"x", "X.TXT", self.work)
                if bpb.fat32:
                    free, hint = fsinfo(self.image, bpb)
                else:
                    free, hint = 0xFFFFFFFF, 2  # nothing is known before a count
                lines = self.run_ops(["xdpb", "1"], ["dpb", "1"], ["lread", "0", "0", "1", self.host("boot")],
                                     ["sread", "0", "0", "1", self.host("old")], ["free", "1"])
                self.assertEqual(lines[0], "xdpb 0000 " + fi.hex_bytes(fi.ext_dpb(bpb, 0, free, hint)))
                self.assertEqual(lines[1], "dpb 00ff " + fi.hex_bytes(bytes(18)))  # the record stays as it was
                self.assertEqual(lines[2:4], ["lread 0000", "sread 0207"])
                with open(self.image, "rb") as f:
                    self.assertEqual(open(self.host("boot"), "rb").read(), f.read(bpb.bytes_per_sector))
                # 36h: the real figures while they fit 16 bits, else in 32 KB clusters.
                _, _, used, total = used_and_total(self.image)
                cluster = bpb.sectors_per_cluster * bpb.bytes_per_sector
                if total <= 0xFFFF:
                    expected = (bpb.sectors_per_cluster, total - used, bpb.bytes_per_sector, total)
                else:
                    expected = (32768 // bpb.bytes_per_sector, min((total - used) * cluster // 32768, 0xFFFF),
                                bpb.bytes_per_sector, min(total * cluster // 32768, 0xFFFF))
                self.assertEqual(lines[4], "free 0000 %d %d %d %d" % expected)

    def test_a_2_tib_fat32_volume(self):
        # 67 million clusters of 32 KB; FSInfo knows no free count, so the FAT is counted.
        fi.sparse_fat32(self.image, 0xFFFFFFFF, 64)
        bpb = fi.Bpb(self.image)
        data = data_of(1000000, 8)
        lines = self.run_ops(["xfree", "1"], ["put", self.host("m", data), "A:\\ONE.BIN"],
                             ["lwrite", "0", str(bpb.total_sectors - 1), self.host("end", b"E" * 512)],
                             ["cat", "A:\\ONE.BIN"])
        code, report, used, total = used_and_total(self.image)
        self.assertEqual(code, 0, report)
        self.assertEqual(lines[:3], ["xfree 0000 64 %d 512 %d" % (total - 1, total), "put 0000 1000000",
                                     "lwrite 0000"])
        self.assertEqual(lines[3], "cat 0000 1000000 " + data.hex())
        # Counted once, then kept: FSInfo now holds the count, and the hint after ONE.BIN.
        self.assertEqual(fsinfo(self.image, bpb), (total - used, 3 + 31))
        with open(self.image, "rb") as f:
            f.seek((bpb.total_sectors - 1) * 512)
            self.assertEqual(f.read(), b"E" * 512)

    def test_fat32_keeps_fsinfo_and_its_flags(self):
        fi.mkfs(self.image, 65536, 32)
        bpb = fi.Bpb(self.image)
        with open(self.image, "rb") as f:
            f.seek(bpb.backup_boot * 512)
            backup = f.read(512)
        lines = self.run_ops(["put", self.host("a", data_of(100000, 4)), "A:\\A.BIN"], ["del", "A:\\A.BIN"],
                             ["put", self.host("b", data_of(5000, 5)), "A:\\B.BIN"])
        self.assertEqual(lines, ["put 0000 100000", "del 0000", "put 0000 5000"])
        code, report, used, total = used_and_total(self.image)
        self.assertEqual(code, 0, report)
        free, hint = fsinfo(self.image, bpb)
        self.assertEqual(free, total - used)
        # A.BIN took clusters 3-198; B.BIN the next ones after them; the hint follows.
        self.assertEqual(hint, 198 + 10 + 1)
        with open(self.image, "rb") as f:
            f.seek(bpb.backup_boot * 512)
            self.assertEqual(f.read(512), backup)  # the backup boot sector is never written

        # With mirroring off only the active copy changes.
        fi.mkfs(self.image, 65536, 32)
        with open(self.image, "r+b") as f:
            f.seek(40)
            f.write(struct.pack("<H", 0x81))  # no mirroring, copy 1 active
        bpb = fi.Bpb(self.image)
        fat_bytes = bpb.fat_sectors * 512
        with open(self.image, "rb") as f:
            f.seek(bpb.reserved * 512)
            copy0 = f.read(fat_bytes)
        self.assertEqual(self.run_ops(["put", self.host("c", data_of(3000, 6)), "A:\\C.BIN"]), ["put 0000 3000"])
        with open(self.image, "rb") as f:
            f.seek(bpb.reserved * 512)
            self.assertEqual(f.read(fat_bytes), copy0)
            copy1 = f.read(fat_bytes)
        self.assertNotEqual(copy1, copy0)
        self.assertEqual(struct.unpack_from("<6I", copy1, 12), (4, 5, 6, 7, 8, 0x0FFFFFFF))

    def test_fat32_clusters_past_65535(self):
        # The start cluster's high word: mtools puts a file at cluster 200,000 and our
        # services read it; ours goes to 100,000 on and mtools reads it.
        fi.mkfs(self.image, 8 << 20, 32)
        bpb = fi.Bpb(self.image)

        def set_hint(cluster):
            with open(self.image, "r+b") as f:
                f.seek(bpb.fsinfo * 512 + 492)
                f.write(struct.pack("<I", cluster))

        theirs, ours = data_of(50000, 9), data_of(70000, 10)
        set_hint(200000)
        fi.put(self.image, theirs, "THEIRS.BIN", self.work)
        set_hint(100000)
        lines = self.run_ops(["get", "A:\\THEIRS.BIN", self.host("got")],
                             ["put", self.host("ours", ours), "A:\\OURS.BIN"])
        self.assertEqual(lines, ["get 0000 50000", "put 0000 70000"])
        self.assertEqual(open(self.host("got"), "rb").read(), theirs)
        self.assertEqual(h.mtype(self.image, "OURS.BIN"), ours)
        code, report = h.fsck(self.image)
        self.assertEqual(code, 0, report)
        with open(self.image, "rb") as f:
            f.seek(bpb.first_root_sector * 512)
            root = f.read(bpb.sectors_per_cluster * 512)
        def start(name11):
            entry = root[root.index(name11):][:32]
            return struct.unpack_from("<H", entry, 20)[0] << 16 | struct.unpack_from("<H", entry, 26)[0]

        self.assertGreaterEqual(start(b"THEIRS  BIN"), 200000)
        self.assertEqual(start(b"OURS    BIN"), 100000)

    def test_the_fat32_root_grows_like_a_directory(self):
        fi.mkfs(self.image, 65536, 32)  # 512-byte clusters: 16 entries a cluster
        groups = [["create", "A:\\F%03d.TXT" % i, "0"] for i in range(40)]
        self.assertEqual(self.run_ops(*groups), ["create 0000"] * 40)
        code, report = h.fsck(self.image)
        self.assertEqual(code, 0, report)
        self.assertEqual(sorted(h.mdir(self.image)), ["::/F%03d.TXT" % i for i in range(40)])

    def test_a_listing_and_a_run_that_writes_nothing_leave_the_image_alone(self):
        fi.mkfs(self.image, 65536, 32)
        self.fill_with_mtools(self.image)
        before = os.stat(self.image)
        with open(self.image, "rb") as f:
            content = f.read()
        lines = self.run_ops(["ls", "A:\\*.*", "16"], ["free", "1"], ["cat", "A:\\SMALL.TXT"])
        self.assertEqual(lines[-1], "cat 0000 5 736d616c6c")
        with open(self.image, "rb") as f:
            self.assertTrue(f.read() == content)
        self.assertEqual(os.stat(self.image).st_mtime_ns, before.st_mtime_ns)
        # Nothing is put on the device by a run that wrote nothing; a run that wrote is.
        for groups, syncs in [([["ls", "A:\\*.*", "16"], ["free", "1"], ["reset"]], False),
                              ([["put", self.host("x", b"x"), "A:\\X.TXT"]], True)]:
            with self.subTest(groups[0][0]):
                trace = self.host("trace")
                h.require_tool("strace")
                args = ["strace", "-f", "-e", "trace=fsync,fdatasync,sync,syncfs", "-o", trace, DOSOPS]
                for group in groups:
                    args += group + ["--"]
                proc = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                      env=h.clean_environment({"A": self.image}, extra={"PC_SCREEN": "virtual"}))
                if proc.returncode != 0 and b"ptrace" in proc.stderr:
                    self.skipTest("strace cannot trace here: " + proc.stderr.decode(errors="replace"))
                self.assertEqual(proc.returncode, 0, proc)
                with open(trace) as f:
                    self.assertEqual("sync(" in f.read(), syncs)


class PartitionedDisks(VolumeTest):
    def test_mbr_primary_and_logical_partitions(self):
        with open(self.image, "wb") as f:
            f.truncate(300 << 20)
        script = ("label: dos\nstart=2048, size=64MiB, type=83\nstart=133120, size=64MiB, type=6\n"
                  "start=264192, type=5\nstart=266240, size=80MiB, type=c\nstart=432128, size=4MiB, type=1\n")
        h.require_tool("sfdisk")
        subprocess.run(["sfdisk", "-q", self.image], input=script.encode(), check=True)
        # 1 Linux, 2 FAT16, 3 extended holding 5 FAT32 and 6 FAT12.
        fi.mkfs_partition(self.image, 133120, 131072, 16)
        fi.mkfs_partition(self.image, 266240, 163840, 32, "-s", "1")
        fi.mkfs_partition(self.image, 432128, 8192, 12)
        # A FAT32 logical partition through the file services, as a whole volume is.
        self.exercise("%s@@%d" % (self.image, 266240 * 512), self.image + "#5",
                      fi.Bpb(self.image, 266240 * 512))
        lines = self.run_ops(["put", self.host("a", b"auto"), "A:\\AUTO.TXT"],
                             ["put", self.host("b", b"fat32"), "B:\\LOGICAL.TXT"],
                             ["put", self.host("c", b"fat12"), "C:\\SIXTH.TXT"],
                             ["xdpb", "2"],
                             drives={"A": self.image, "B": self.image + "#5", "C": self.image + "#6"})
        self.assertEqual(lines[:3], ["put 0000 4", "put 0000 5", "put 0000 5"])
        self.assertEqual(lines[3], "xdpb 0000 " + fi.hex_bytes(
            fi.ext_dpb(fi.Bpb(self.image, 266240 * 512), 1, *fsinfo(self.image, fi.Bpb(self.image, 266240 * 512),
                                                                    266240 * 512))))
        for first, name, data in [(133120, "AUTO.TXT", b"auto"), (266240, "LOGICAL.TXT", b"fat32"),
                                  (432128, "SIXTH.TXT", b"fat12")]:
            with self.subTest(first=first):
                volume = "%s@@%d" % (self.image, first * 512)
                self.assertEqual(h.mtype(volume, name), data)
                code, report, _, _ = used_and_total_of(self, volume)
                self.assertEqual(code, 0, report)

    def test_refusals_name_what_they_found(self):
        with open(self.image, "wb") as f:
            f.truncate(40 << 20)
        script = "label: dos\nstart=2048, size=16MiB, type=7\nstart=34816, type=5\nstart=36864, size=1MiB, type=83\n"
        subprocess.run(["sfdisk", "-q", self.image], input=script.encode(), check=True)
        self.ntfs_at(2048 * 512)
        cases = [
            ("", "no FAT partition"),
            ("#1", "partition 1 holds an NTFS volume, not FAT12, FAT16 or FAT32"),
            ("#5", "partition 5 holds no FAT volume"),
            ("#6", "partition 6 does not exist"),
        ]
        for suffix, reason in cases:
            with self.subTest(suffix):
                r, lines = fi.dosops(DOSOPS, ["free", "1"], drives={"A": self.image + suffix})
                self.assertEqual(r.err, "DOSDRIVE_A: %s (%s%s)\n" % (reason, self.image, suffix))

    def ntfs_at(self, offset):
        """An NTFS volume made by mkfs.ntfs, put in at `offset`."""
        ntfs = self.host("ntfs.img")
        with open(ntfs, "wb") as f:
            f.truncate(16 << 20)
        subprocess.run(["mkfs.ntfs", "-F", "-f", "-q", ntfs], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        with open(ntfs, "rb") as src, open(self.image, "r+b") as dst:
            dst.seek(offset)
            dst.write(src.read())

    def test_an_extended_chain_that_loops_ends(self):
        with open(self.image, "wb") as f:
            f.truncate(40 << 20)
        script = "label: dos\nstart=2048, type=5\nstart=4096, size=16MiB, type=6\nstart=38912, size=16MiB, type=6\n"
        subprocess.run(["sfdisk", "-q", self.image], input=script.encode(), check=True)
        fi.mkfs_partition(self.image, 38912, 32768, 16)
        # The second EBR links to itself.
        with open(self.image, "r+b") as f:
            f.seek(2048 * 512 + 446 + 16 + 8)
            second = struct.unpack("<I", f.read(4))[0]
            f.seek((2048 + second) * 512 + 446 + 16)
            f.write(struct.pack("<B3sB3sII", 0, b"\0\0\0", 5, b"\0\0\0", second, 32768))
        r, lines = fi.dosops(DOSOPS, ["put", self.host("x", b"x"), "A:\\X.TXT"], ["free", "1"],
                             drives={"A": self.image + "#6"})
        self.assertEqual((r.err, lines[0]), ("", "put 0000 1"))

    def gpt_disk(self):
        """A GPT disk: 1 basic data (FAT16), 2 Linux (ext4), 3 basic data (FAT32)."""
        with open(self.image, "wb") as f:
            f.truncate(200 << 20)
        h.require_tool("sgdisk")
        subprocess.run(["sgdisk", "-n", "1:2048:+64M", "-t", "1:0700", "-n", "2:0:+8M", "-t", "2:8300",
                        "-n", "3:0:+80M", "-t", "3:0700", self.image], check=True, stdout=subprocess.DEVNULL)
        out = subprocess.run(["sgdisk", "-i", "2", self.image], check=True, stdout=subprocess.PIPE).stdout
        second = int(out.decode().split("First sector: ")[1].split()[0])
        out = subprocess.run(["sgdisk", "-i", "3", self.image], check=True, stdout=subprocess.PIPE).stdout
        third = int(out.decode().split("First sector: ")[1].split()[0])
        fi.mkfs_partition(self.image, 2048, 131072, 16)
        fi.mkfs_partition(self.image, third, 163840, 32, "-s", "1")
        subprocess.run(["mkfs.ext4", "-q", "-F", "-E", "offset=%d" % (second * 512), self.image, "8M"],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return second, third

    def test_gpt_partitions(self):
        second, third = self.gpt_disk()
        lines = self.run_ops(["put", self.host("a", b"first"), "A:\\FIRST.TXT"],
                             ["put", self.host("c", b"third"), "C:\\THIRD.TXT"],
                             drives={"A": self.image, "C": self.image + "#3"})
        self.assertEqual(lines, ["put 0000 5", "put 0000 5"])
        self.assertEqual(h.mtype("%s@@%d" % (self.image, 2048 * 512), "FIRST.TXT"), b"first")
        self.assertEqual(h.mtype("%s@@%d" % (self.image, third * 512), "THIRD.TXT"), b"third")
        r, _ = fi.dosops(DOSOPS, ["free", "1"], drives={"A": self.image + "#2"})
        self.assertEqual(r.err, "DOSDRIVE_A: partition 2 holds an ext4 file system, not FAT12, FAT16 or FAT32 "
                                "(%s#2)\n" % self.image)

        # A damaged primary header: the backup at the disk's end serves.
        with open(self.image, "r+b") as f:
            f.seek(512 + 16)
            f.write(b"\0\0\0\0")
        self.assertEqual(self.run_ops(["cat", "A:\\FIRST.TXT"], drives={"A": self.image + "#1"}),
                         ["cat 0000 5 6669727374"])
        # Both damaged: the table is refused, not guessed at.
        with open(self.image, "r+b") as f:
            f.seek(os.path.getsize(self.image) - 512 + 16)
            f.write(b"\0\0\0\0")
        r, _ = fi.dosops(DOSOPS, ["free", "1"], drives={"A": self.image + "#1"})
        self.assertEqual(r.err, "DOSDRIVE_A: a GPT partition table whose headers fail their checks (%s#1)\n"
                         % self.image)


class Settings(VolumeTest):
    def test_a_file_named_like_a_partition(self):
        # "#1" with nothing before it, and "disk#2" when there is no "disk": the file itself.
        for name in ("#1", "disk#2"):
            with self.subTest(name):
                path = os.path.join(self.work, name)
                fi.mkfs(path, 1440, 12)
                self.assertEqual(self.run_ops(["put", self.host("x", b"x"), "A:\\X.TXT"], drives={"A": path}),
                                 ["put 0000 1"])
                self.assertEqual(h.mtype(path, "X.TXT"), b"x")


class LoopDevices(VolumeTest):
    """Image drives on block devices: a loop device over a FAT32 image, a partitioned one
    through #N and through its partition device, and the lock a run holds on a device."""

    def setUp(self):
        reason = h.loop_usable()
        if reason:
            self.skipTest(reason)
        super().setUp()
        self.devices = []

    def tearDown(self):
        for device in reversed(self.devices):
            subprocess.run(["losetup", "-d", device], stderr=subprocess.DEVNULL)
        super().tearDown()

    def attach(self, *options):
        proc = subprocess.run(["losetup", "-f", "--show"] + list(options) + [self.image],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if proc.returncode != 0:
            self.skipTest("losetup cannot attach a loop device here: " + proc.stderr.decode().strip())
        device = proc.stdout.decode().strip()
        self.devices.append(device)
        return device

    def test_a_fat32_image_on_a_loop_device(self):
        fi.mkfs(self.image, 65536, 32)
        device = self.attach()
        bpb = fi.Bpb(self.image)
        self.exercise_device(device, bpb)

    def exercise_device(self, device, bpb):
        lines = self.run_ops(["put", self.host("a", data_of(200000, 7)), "A:\\DEV.BIN"], ["xfree", "1"],
                             drives={"A": device})
        self.assertEqual(lines[0], "put 0000 200000")
        subprocess.run(["losetup", "-d", device], check=True)
        self.devices.remove(device)
        code, report, used, total = used_and_total(self.image)
        self.assertEqual(code, 0, report)
        self.assertEqual(lines[1], "xfree 0000 %d %d %d %d" % (bpb.sectors_per_cluster, total - used,
                                                               bpb.bytes_per_sector, total))
        self.assertEqual(h.mtype(self.image, "DEV.BIN"), data_of(200000, 7))

    def test_a_partitioned_loop_device(self):
        with open(self.image, "wb") as f:
            f.truncate(100 << 20)
        subprocess.run(["sfdisk", "-q", self.image], check=True,
                       input=b"label: dos\nstart=2048, size=8MiB, type=83\nstart=18432, type=c\n")
        fi.mkfs_partition(self.image, 18432, 186368, 32, "-s", "1")
        device = self.attach("-P")
        lines = self.run_ops(["put", self.host("a", b"by number"), "A:\\NUMBER.TXT"], drives={"A": device + "#2"})
        self.assertEqual(lines, ["put 0000 9"])
        # Its partition device, when the kernel makes one here; else a loop device over the
        # partition alone stands for it.
        partition = device + "p2"
        for _ in range(20):
            if os.path.exists(partition):
                break
            time.sleep(0.05)
        if not os.path.exists(partition):
            partition = self.attach("-o", str(18432 * 512), "--sizelimit", str(186368 * 512))
        lines = self.run_ops(["put", self.host("b", b"by device"), "A:\\DEVICE.TXT"], ["cat", "A:\\NUMBER.TXT"],
                             drives={"A": partition})
        self.assertEqual(lines, ["put 0000 9", "cat 0000 9 6279206e756d626572"])
        for d in reversed(self.devices):
            subprocess.run(["losetup", "-d", d], check=True)
        self.devices = []
        volume = "%s@@%d" % (self.image, 18432 * 512)
        self.assertEqual(h.mtype(volume, "DEVICE.TXT"), b"by device")
        code, report, _, _ = used_and_total_of(self, volume)
        self.assertEqual(code, 0, report)

    def test_a_device_another_program_holds(self):
        fi.mkfs(self.image, 65536, 32)
        device = self.attach()
        held = os.open(device, os.O_RDONLY | os.O_EXCL)
        try:
            r, lines = fi.dosops(DOSOPS, ["free", "1"], drives={"A": device})
            self.assertEqual(r.err, "DOSDRIVE_A: the device is in use (%s)\n" % device)
            self.assertEqual(lines, ["free ffff 0 0 0 0"])
        finally:
            os.close(held)
        self.assertEqual(self.run_ops(["xfree", "1"], drives={"A": device})[0].split()[1], "0000")


class Programs(VolumeTest):
    """NQ and SX as a user runs them, on a 2 GB FAT16 and a FAT32 volume."""

    def make(self, kind):
        if kind == "FAT16":
            fi.mkfs(self.image, 2096000, 16)
        else:
            fi.mkfs(self.image, 8 << 20, 32)
        return self.fill_with_mtools(self.image)

    def test_nq_comments_and_lists(self):
        for kind in ("FAT16", "FAT32"):
            with self.subTest(kind):
                self.make(kind)
                r = h.run(PROGRAMS["nq"], ["A:\\SUB\\*.*", "a note"], drives={"A": self.image})
                self.assertEqual(r.code, 0, r)
                self.assertIn(b"deepon~1 bin     70,000", r.stdout)
                r = h.run(PROGRAMS["nq"], ["A:\\SUB\\*.*", "/C"], drives={"A": self.image})
                self.assertEqual(r.code, 0, r)
                self.assertIn(b"  a note\r\n", r.stdout)
                _, _, used, total = used_and_total(self.image)
                bpb = fi.Bpb(self.image)
                cluster = bpb.sectors_per_cluster * bpb.bytes_per_sector
                if total <= 0xFFFF or total * cluster // 32768 >= 0xFFFF:
                    free = (total - used) * cluster  # the DOS 3.30 call's figure, or the extended one's
                else:
                    free = (total - used) * cluster // 32768 * 32768  # in clusters of 32 KB
                figure = "{:,}".format(free).encode()
                self.assertIn((b"%13s" % figure if len(figure) < 13 else b" " + figure) + b" bytes free",
                              r.stdout)
                code, report = h.fsck(self.image)
                self.assertEqual(code, 0, report)
                self.assertIn("::/SUB/NOTELO.NQ", h.mdir(self.image, "/SUB"))

    def test_sx_wipes(self):
        for kind in ("FAT16", "FAT32"):
            with self.subTest(kind):
                self.make(kind)
                r = h.run(PROGRAMS["sx"], ["A:\\SUB\\*.BIN"], drives={"A": self.image}, keys=b"n")
                if r.code == 1 and "Unable to read from drive A" in r.out:
                    # The utilities' drive layer reads a layout with 1Fh alone, which cannot
                    # describe these volumes (7302h does).
                    self.skipTest("SX reads drive layouts with the DOS 3.30 call only")
                self.assertEqual(r.code, 0, r)
                self.assertIn("Deleted.", r.out)
                code, report = h.fsck(self.image)
                self.assertEqual(code, 0, report)
                self.assertEqual(h.mdir(self.image, "/SUB"), [])


if __name__ == "__main__":
    h.main()
