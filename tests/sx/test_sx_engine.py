"""Single steps of the SX wipe engine through SXPROBE: the write passes cover the whole
rounded length in chunks of the transfer buffer, and the verify pass reports other bytes
("verifying ") and reads that fail or come up short ("reading ")."""

import os
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "harness"))
sys.path.insert(0, HERE)
import dosharness as h  # noqa: E402
import rawfat  # noqa: E402

PROGRAMS = h.program_arguments(["sxprobe"])


class EngineCase(unittest.TestCase):
    maxDiff = None

    def probe(self, args, drives, bad=None):
        """The probe's output; its exit code is 1 exactly when it reported an error."""
        result = h.run(PROGRAMS["sxprobe"], args, drives=drives, bad=bad)
        self.assertEqual(result.code, 1 if "Error" in result.out else 0, result)
        return result.out


class DirectoryDriveTest(EngineCase):
    def test_passes_cover_whole_clusters(self):
        with h.temp_drive() as root:
            block = os.statvfs(root).f_bsize
            lengths = [0, 1, block - 1, block, block + 1, 3 * block + 5, 70000]
            plans = [([], 0, "Wiped clear. "), (["/V7", "/R2"], 7, "Wiped clear. Wiped clear. "),
                     (["/G"], 0xF6, "Wiped clear. "), (["/G", "/V5"], 5, "Wiped clear. ")]
            for length in lengths:
                for switches, value, line in plans:
                    for buffer in (["/B1000"], []):
                        with self.subTest(length=length, switches=switches, buffer=buffer):
                            path = os.path.join(root, "A.TXT")
                            with open(path, "wb") as f:
                                f.write(b"\x5a" * length)
                            out = self.probe(["passes", "C:\\A.TXT"] + buffer + switches, {"C": root})
                            self.assertEqual(out, line + "\r\nresult 0\r\n")
                            rounded = -(-length // block) * block
                            with open(path, "rb") as f:
                                self.assertEqual(f.read(), bytes([value]) * rounded)

    def test_verify_reports_other_bytes_and_short_files(self):
        with h.temp_drive() as root:
            block = os.statvfs(root).f_bsize
            path = os.path.join(root, "A.TXT")
            cases = [
                (b"\x09" * block, "\r\nresult 0\r\n"),
                (b"\x09" * (block - 1) + b"\x08", "Error verifying file\r\nresult 1\r\n"),
                (b"\x09" * 1500 + b"\x00" + b"\x09" * (block - 1501), "Error verifying file\r\nresult 1\r\n"),
                # Shorter than its rounded length: the read comes up empty before the end.
                (b"\x09" * 10, "Error reading file\r\nresult 1\r\n"),
            ]
            for data, expected in cases:
                with self.subTest(length=len(data)):
                    with open(path, "wb") as f:
                        f.write(data)
                    out = self.probe(["verify", "C:\\A.TXT", "/V9", "/B1000"], {"C": root})
                    self.assertEqual(out, expected)
                    with open(path, "rb") as f:
                        self.assertEqual(f.read(), data)

    def test_a_file_that_cannot_be_opened(self):
        with h.temp_drive({"A.TXT": b"x" * 100}) as root:
            os.chmod(os.path.join(root, "A.TXT"), 0o444)
            for step in ("passes", "verify"):
                with self.subTest(step=step):
                    out = self.probe([step, "C:\\A.TXT"], {"C": root})
                    self.assertEqual(out, "Error opening file\r\nresult 1\r\n")


class ImageDriveTest(EngineCase):
    def test_bad_sector_fails_the_read_back(self):
        with tempfile.TemporaryDirectory(prefix="sxeng-") as work:
            image = h.fat_image(os.path.join(work, "disk.img"), files={"A.TXT": b"\xf6" * 2048})
            view = rawfat.RawFat(image, snapshot=True)
            chain = view.chain(view.file("A.TXT").start)
            bad = view.cluster_sector(chain[2])
            drives = {"A": image, "C": work}
            out = self.probe(["verify", "A:\\A.TXT", "/V246"], drives, bad={"A": str(bad)})
            self.assertEqual(out, "Error reading file\r\nresult 1\r\n")
            out = self.probe(["verify", "A:\\A.TXT", "/V246"], drives)
            self.assertEqual(out, "\r\nresult 0\r\n")


if __name__ == "__main__":
    h.main()
