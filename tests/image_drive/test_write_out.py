"""A write the device could not take is never a success. With fdatasync and fsync failing as
a device fails them when the host could not write back what it cached (a preloaded shim),
closing a written file fails as a damaged disk does, and a run whose write-out failed names
the drive on standard error and ends with 1 (or the larger code it had)."""

import os

import fatimage as fi
from fatimage import h

PROGRAMS = h.program_arguments(["dosops", "nq", "kz", "fail_sync"])
FAILING = {"LD_PRELOAD": os.path.abspath(PROGRAMS["fail_sync"])}
NOT_ON_DEVICE = b"DOSDRIVE_A: what was written did not reach the device (Input/output error)\n"


class WriteOutTest(fi.ImageCase):
    program = PROGRAMS["dosops"]

    def setUp(self):
        super().setUp()
        fi.mkfs(self.image, 1440, 12)
        self.sector = self.host("sector.bin", b"\x5a" * 512)

    def test_absolute_writes_and_the_disk_reset(self):
        # Written below the file system, reset, ended: the run says the device lost them,
        # once, although the write-out at the end finds nothing left to fail.
        ops = (["swrite", "0", "100", self.sector], ["reset"])
        ok, _ = fi.dosops(self.program, *ops, drives={"A": self.image})
        self.assertEqual((ok.code, ok.stderr), (0, b""))
        failed, _ = fi.dosops(self.program, *ops, drives={"A": self.image}, env=FAILING)
        self.assertEqual((failed.code, failed.stderr), (1, NOT_ON_DEVICE))

    def test_a_run_that_wrote_nothing(self):
        r, _ = fi.dosops(self.program, ["ls", "A:\\*.*", "0"], drives={"A": self.image}, env=FAILING)
        self.assertEqual((r.code, r.stderr), (0, b""))

    def test_closing_a_written_file_fails(self):
        data = self.host("in.bin", b"hello")
        root = os.path.join(self.work, "root")
        os.makedirs(root)
        for kind, drive in (("image", self.image), ("directory", root)):
            with self.subTest(drive=kind):
                r, lines = fi.dosops(self.program, ["critical", "on"], ["put", data, "A:\\OUT.BIN"],
                                     drives={"A": drive}, env=FAILING)
                put = next(line for line in lines if line.startswith("put "))
                self.assertNotEqual(put.split()[1], "0000", put)

    def test_kz_does_not_say_wiped(self):
        # KZ's wipe of the free space goes below the file system; its disk reset fails.
        r = h.run(PROGRAMS["kz"], ["A:"], drives={"A": self.image}, keys=b"y\r", env=FAILING,
                  cwd=self.work, timeout=120)
        self.assertEqual(r.code, 1, r.stdout)
        self.assertTrue(r.stderr.endswith(NOT_ON_DEVICE), r.stderr)

    def test_nq_says_its_comment_file_did_not_close(self):
        fi.put(self.image, b"a", "A.TXT", self.work)
        r = h.run(PROGRAMS["nq"], ["A:\\A.TXT", "note"], drives={"A": self.image}, env=FAILING)
        self.assertEqual(r.code, 1, r.stdout)
        self.assertIn(b"Error closing A:\\NOTELO.NQ", r.stdout)


if __name__ == "__main__":
    h.main()
