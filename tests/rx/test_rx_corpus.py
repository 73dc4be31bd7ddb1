"""RX judged on the corpus (corpus.py): FAT12, FAT16 and FAT32 images whose files were erased
as the common deleter erases them (the high word of FAT32 starts cleared) and as mtools does.
Every erased file must come back byte for byte or be refused, never with other content; a
file none of whose clusters a later file took comes back, but for a file without a content
rule on FAT32 without its high word, which may be refused; a file with a whole long-name run
(none of its slots taken by a later file) comes back under its long name with its true first
character, and one whose run lost a slot under its short name; fsck.fat -n finds the volume
clean after every run, and on FAT32 FSInfo counts the free clusters it counts."""

import hashlib
import os
import shutil
import tempfile
import unittest

import corpus
import test_rx as base  # reads --rx
from test_rx import h, rawfat

RX = base.RX


class Corpus(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="rxcorpus-")

    def tearDown(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def test_every_file_comes_back_whole_or_is_refused(self):
        for i, plan in enumerate(corpus.TEST_PLANS):
            with self.subTest(plan["what"]):
                self.check(os.path.join(self.work, "corpus%d.img" % i), plan)

    def check(self, image, plan):
        manifest = corpus.build(image, plan)
        r = h.run(RX, ["A:\\", "/A"], drives={"A": image}, timeout=120)
        self.assertEqual(r.code, 0, r)
        verdicts = corpus.judge(image, manifest)
        code, report, used, total = h.fsck_counts(image)
        self.assertEqual(code, 0, report)
        raw = rawfat.RawFat(image)
        if raw.fat32:
            self.assertEqual(raw.fsinfo()[0], total - used)
        wrong = [n for n, v in verdicts.items() if v == "wrong"]
        self.assertEqual(wrong, [], "restored with other content")
        unsure = plan["fat"] == 32 and plan["deleter"] == "common"
        for f in manifest:
            verdict = verdicts[f["name"]]
            if f["retaken"] or (unsure and f["kind"] in corpus.UNSIGNED):
                continue
            self.assertEqual(verdict, "exact", f["name"])
            if f["long_whole"]:
                self.assertTrue(f["long_back"] and f["first_right"], f["name"])
            elif f["long_slots"]:
                self.assertFalse(f["long_back"], f["name"])
        listed = h.mdir(image)
        for f in manifest:
            if f["long_whole"] and verdicts[f["name"]] == "exact":
                self.assertIn("::/" + f["long"], listed)
                self.assertEqual(hashlib.sha256(h.mtype(image, f["long"])).hexdigest(), f["sha"])
        # The corpus holds what it is made for.
        self.assertTrue(any(f["fragmented"] for f in manifest))
        self.assertTrue(any(f["retaken"] for f in manifest))
        self.assertTrue(any(f["long_whole"] for f in manifest))
        if plan["fat"] == 16:
            self.assertTrue(any(f["long_slots"] and not f["long_whole"] for f in manifest))


if __name__ == "__main__":
    h.main()
