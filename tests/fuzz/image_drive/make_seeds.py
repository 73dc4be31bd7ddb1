"""Makes the seed corpus of the image-drive fuzz target: small FAT12 and FAT16 volumes made
by mkfs.fat and filled by mtools (directories, long names, a label, erased, hidden and
read-only entries), one with 4 KB sectors, one with a single FAT, the first megabyte of a
FAT32 volume, and partitioned disks: an MBR primary, an MBR logical and a GPT partition; small
exFAT volumes made by mkfs.exfat with their system area packed into the first kilobytes, filled
through our DOS services (DOSOPS: files of several clusters, a long chain, erased sets).

    python3 make_seeds.py CORPUS_DIR DOSOPS
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile


def run(*args):
    subprocess.run(list(args), check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   env=dict(os.environ, MTOOLS_SKIP_CHECK="1"))


def fill(image, work, offset=None):
    target = image if offset is None else "%s@@%d" % (image, offset)
    source = os.path.join(work, "data")

    def put(name, size):
        with open(source, "wb") as f:
            f.write(bytes((i * 7 + size) & 0xFF for i in range(size)))
        run("mcopy", "-o", "-i", target, source, "::/" + name)

    run("mmd", "-i", target, "::/SUB")
    run("mmd", "-i", target, "::/SUB/INNER")
    for name, size in [("EMPTY.TXT", 0), ("ONE.TXT", 1), ("SMALL.BIN", 700), ("LARGER.BIN", 3000),
                       ("A long file name.txt", 1500), ("SUB/IN.TXT", 900), ("SUB/INNER/DEEP.BIN", 2100),
                       ("GONE.TXT", 1200), ("HIDDEN.SYS", 300)]:
        put(name, size)
    run("mdel", "-i", target, "::/GONE.TXT")
    run("mattrib", "-i", target, "+h", "+s", "::/HIDDEN.SYS")
    run("mattrib", "-i", target, "+r", "::/ONE.TXT")


def mkfs(path, size_kb, bits, *options):
    run("mkfs.fat", "-C", "-F", str(bits), "-g", "1/1", "-i", "12345678", "-n", "SEED", *options,
        path, str(size_kb))


def main():
    corpus = sys.argv[1]
    shutil.rmtree(corpus, ignore_errors=True)
    os.makedirs(corpus)
    with tempfile.TemporaryDirectory(prefix="fuzzseed-") as work:
        for name, size_kb, bits, options in [
            ("fat12_160k.img", 160, 12, []),
            ("fat12_one_fat.img", 180, 12, ["-f", "1", "-s", "2"]),
            ("fat12_4k_sectors.img", 512, 12, ["-S", "4096", "-s", "1"]),
            ("fat16_small.img", 2100, 16, ["-s", "1"]),
        ]:
            path = os.path.join(corpus, name)
            mkfs(path, size_kb, bits, *options)
            fill(path, work)

        # A disk with a partition table and a FAT12 volume in its first partition.
        disk = os.path.join(corpus, "partitioned.img")
        first, sectors = 8, 320
        with open(disk, "wb") as f:
            f.truncate((first + sectors) * 512)
            mbr = bytearray(512)
            struct.pack_into("<B3sB3sII", mbr, 446, 0x80, b"\0\0\0", 0x01, b"\0\0\0", first, sectors)
            mbr[510:512] = b"\x55\xaa"
            f.write(mbr)
        run("mkfs.fat", "-F", "12", "-g", "1/1", "-i", "12345678", "--offset", str(first), disk,
            str(sectors // 2))
        fill(disk, work, offset=first * 512)

        # The first megabyte of a FAT32 volume: boot sector, FSInfo, both FATs, the root and
        # the files (the rest of the volume reads as beyond the image's end).
        fat32 = os.path.join(corpus, "fat32_head.img")
        mkfs(fat32, 34000, 32, "-s", "1")
        fill(fat32, work)
        with open(fat32, "r+b") as f:
            f.truncate(1 << 20)

        # A FAT12 volume in a logical partition (5) of an extended one.
        logical = os.path.join(corpus, "logical.img")
        with open(logical, "wb") as f:
            f.truncate(400 * 512)
            mbr = bytearray(512)
            struct.pack_into("<B3sB3sII", mbr, 446, 0, b"\0\0\0", 0x05, b"\0\0\0", 8, 392)
            mbr[510:512] = b"\x55\xaa"
            ebr = bytearray(512)
            struct.pack_into("<B3sB3sII", ebr, 446, 0, b"\0\0\0", 0x01, b"\0\0\0", 8, 320)
            ebr[510:512] = b"\x55\xaa"
            f.write(mbr)
            f.seek(8 * 512)
            f.write(ebr)
        run("mkfs.fat", "-F", "12", "-g", "1/1", "-i", "12345678", "--offset", "16", logical, "160")
        fill(logical, work, offset=16 * 512)

        # exFAT: 4 KB clusters, and 512-byte ones; files written, grown as a chain and erased.
        dosops = sys.argv[2]
        for name, size, cluster in [("exfat_256k.img", 256 << 10, "4096"), ("exfat_1m.img", 1 << 20, "512")]:
            path = os.path.join(corpus, name)
            with open(path, "wb") as f:
                f.truncate(size)
            run("mkfs.exfat", "-b", "4096", "-c", cluster, "-L", "SEED", path)
            source = os.path.join(work, "data")
            with open(source, "wb") as f:
                f.write(bytes((i * 7) & 0xFF for i in range(9000)))
            ops = []
            for target in ("ONE.TXT", "SMALL.BIN", "NEXT.BIN", "GONE.TXT", "LAST.BIN"):
                ops += ["put", source, "A:\\" + target, "--"]
            ops += ["poke", "A:\\SMALL.BIN", "12000", "a chain now", "--", "del", "A:\\GONE.TXT", "--",
                    "ren", "A:\\LAST.BIN", "A:\\RENAMED.BIN", "--", "attr", "A:\\ONE.TXT", "21"]
            subprocess.run([dosops] + ops, check=True, stdout=subprocess.DEVNULL,
                           env=dict(os.environ, DOSDRIVE_A=path, PC_SCREEN="virtual"))

        # A FAT12 volume in a GPT basic data partition.
        gpt = os.path.join(corpus, "gpt.img")
        with open(gpt, "wb") as f:
            f.truncate(440 * 512)
        run("sgdisk", "-a", "8", "-n", "1:40:+160K", "-t", "1:0700", gpt)
        run("mkfs.fat", "-F", "12", "-g", "1/1", "-i", "12345678", "--offset", "40", gpt, "160")
        fill(gpt, work, offset=40 * 512)


if __name__ == "__main__":
    main()
