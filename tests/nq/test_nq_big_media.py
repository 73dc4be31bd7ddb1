"""Listings of media larger than DOS 3.30's: sizes and free space too wide for their fields
are written whole, and the free space the DOS 3.30 call cannot give comes from the extended
call. FAT32 images are sparse files made by mkfs.fat; the large directory drive is a tmpfs
of a known size (root mounts it), holding sparse files."""

import contextlib
import os
import shutil
import subprocess
import tempfile
import unittest

from nqrun import NQ, START, h, heading

CLUSTER_32K = 32768


def commas(n):
    return "{:,}".format(n).encode()


@contextlib.contextmanager
def tmpfs(size):
    """A tmpfs of `size` bytes mounted on a fresh folder, or the test skipped where this host
    cannot mount one."""
    where = tempfile.mkdtemp(prefix="nq-tmpfs-")
    proc = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%d" % size, "tmpfs", where],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if proc.returncode != 0:
        os.rmdir(where)
        raise unittest.SkipTest("cannot mount a tmpfs here: " + proc.stderr.decode().strip())
    try:
        yield where
    finally:
        subprocess.run(["umount", where], check=True)
        os.rmdir(where)


def summary_line(count, free):
    """The closing line: the free space in its field of 13, or whole after a blank."""
    figure = commas(free)
    field = b" " + figure if len(figure) >= 13 else figure.rjust(13)
    return b"%3d files found" % count + field + b" bytes free\r\n"


class BigMediaTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="nq-big-")

    def tearDown(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def fat32(self, size_mb, cluster_sectors):
        image = os.path.join(self.work, "%d.img" % size_mb)
        h.mkfs_fat(image, size_mb * 1024, 32, "-s", str(cluster_sectors))
        for name in ("ONE.TXT", "TWO.TXT"):
            subprocess.run(["mcopy", "-i", image, "-", "::" + name], input=b"x", check=True)
        code, report, used, total = h.fsck_counts(image)
        self.assertEqual(code, 0, report)
        return image, (total - used) * cluster_sectors * 512

    def test_the_free_space_of_fat32_volumes(self):
        cases = [
            # size in MB, sectors a cluster: the DOS 3.30 call gives 1 GB in 32 KB clusters,
            # as before, and the figure of 13 characters no longer runs into "found".
            (1024, 1, lambda free: free // CLUSTER_32K * CLUSTER_32K),
            # Past 65,535 clusters of 32 KB the extended call's figure: 8 GB and 40 GB free.
            (8192, 8, lambda free: free),
            (40960, 64, lambda free: free),
        ]
        for size_mb, cluster_sectors, shown in cases:
            with self.subTest(size_mb=size_mb):
                image, free = self.fat32(size_mb, cluster_sectors)
                r = h.run(NQ, ["A:\\*.*"], drives={"A": image})
                self.assertEqual(r.code, 0, r)
                self.assertTrue(r.stdout.endswith(b"\r\n" + summary_line(2, shown(free))), r.stdout[-80:])
                self.assertGreater(len(commas(shown(free))), 12)
                os.remove(image)

    def test_a_large_directory_drive_and_files_of_a_hundred_megabytes_and_more(self):
        with tmpfs(3 * 1024 ** 3) as root:
            for name, size in (("BIG.DAT", 150000000), ("HUGE.DAT", 5 * 1024 ** 3), ("SMALL.DAT", 99999999)):
                with open(os.path.join(root, name), "wb") as f:
                    f.truncate(size)
                os.utime(os.path.join(root, name), (h.FIXED_TIME, h.FIXED_TIME))
            r = h.run(NQ, ["C:\\*.*"], drives={"C": root})
            self.assertEqual(r.code, 0, r)
            self.assertEqual(r.stdout, START + heading(b"C:\\", True) +
                             b"big      dat 150,000,000   3-01-87   1:05p\r\n"
                             # A host file of 4 GB or more is listed with the size FFFFFFFFh.
                             b"huge     dat 4,294,967,295   3-01-87   1:05p\r\n"
                             b"small    dat 99,999,999   3-01-87   1:05p\r\n"
                             b"\r\n" + summary_line(3, 3 * 1024 ** 3))

    def test_a_directory_drive_the_dos_call_describes_keeps_its_figure(self):
        with tmpfs(1024 ** 3) as root:
            r = h.run(NQ, ["C:\\*.*"], drives={"C": root})
            self.assertEqual(r.stdout, START + b"  0 files found 1,073,741,824 bytes free\r\n")


if __name__ == "__main__":
    h.main()
