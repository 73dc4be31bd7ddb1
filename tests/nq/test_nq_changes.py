"""Changing comments on directory drives: comments from the command line, /D and its
question, /PACK, and the exact bytes of NOTELO.NQ after each change."""

import os
import subprocess
import unittest

import nqfile
from nqrun import NQ, START, h, heading, nq

LINE_A = b"a        txt          1   3-01-87   1:05p"
LINE_B = b"b        txt          2   3-01-87   1:05p"
LINE_C = b"c        txt          3   3-01-87   1:05p"
FILES = {"A.TXT": b"a", "B.TXT": b"bb", "C.TXT": b"ccc", "D.DOC": b"dddd", "SUB/E.TXT": b"e"}


QUESTION = b"Are you sure you want to remove ALL comments (Y/N)? "


def comment_path(root, directory=""):
    return os.path.join(root, directory, "NOTELO.NQ")


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


class CommandLineCommentsTest(unittest.TestCase):
    def test_words_attach_to_every_selected_entry(self):
        with h.temp_drive(FILES) as root:
            r = nq(root, "*.TXT", "important", "file")
            self.assertEqual(r.code, 0)
            self.assertEqual(r.stdout, START + heading(b"C:\\", True)
                             + LINE_A + b"  important file\r\n"
                             + LINE_B + b"  important file\r\n"
                             + LINE_C + b"  important file\r\n"
                             + b"\r\n  3 comments added\r\n")
            self.assertEqual(read_bytes(comment_path(root)), nqfile.build(
                [("A.TXT", "important file"), ("B.TXT", "important file"), ("C.TXT", "important file")]))

    def test_a_new_file_with_one_comment(self):
        with h.temp_drive(FILES) as root:
            r = nq(root, "b.txt", "Mixed", "Case")
            self.assertEqual(r.stdout, START + heading(b"C:\\", True) + LINE_B + b"  Mixed Case\r\n"
                             + b"\r\n  1 comment added\r\n")
            data = read_bytes(comment_path(root))
            self.assertEqual(len(data), 214)
            self.assertEqual(data[9], 0x80)
            self.assertEqual(data, nqfile.build([("B.TXT", "Mixed Case")]))

    def test_changing_reuses_the_record_and_adding_reuses_an_erased_slot(self):
        with h.temp_drive(FILES) as root:
            nq(root, "A.TXT", "first")
            nq(root, "B.TXT", "second")
            nq(root, "A.TXT", "changed")
            self.assertEqual(read_bytes(comment_path(root)),
                             nqfile.build([("A.TXT", "changed"), ("B.TXT", "second")]))
            nq(root, "A.TXT", "/D")
            after_erase = nqfile.build([("A.TXT", "changed", True), ("B.TXT", "second")])
            self.assertEqual(read_bytes(comment_path(root)), after_erase)
            nq(root, "C.TXT", "third")
            self.assertEqual(read_bytes(comment_path(root)),
                             nqfile.build([("C.TXT", "third"), ("B.TXT", "second")]))

    def test_the_first_of_two_records_with_one_name_is_used(self):
        with h.temp_drive(FILES) as root:
            nqfile.write(comment_path(root), nqfile.build([("A.TXT", "one"), ("A.TXT", "two")]))
            self.assertIn(LINE_A + b"  one\r\n", nq(root, "A.TXT").stdout)
            nq(root, "A.TXT", "new")
            self.assertEqual(read_bytes(comment_path(root)), nqfile.build([("A.TXT", "new"), ("A.TXT", "two")]))

    def test_the_text_is_cut_at_65_characters(self):
        long_word = "W" * 70
        cases = [  # (words, stored text)
            ([long_word], long_word[:65]),
            (["x" * 60, "yyyyyy"], "x" * 60 + " yyyy"),
            (["quoted, with, commas;"], "quoted, with, commas;"),
            (["a", "", "b"], "a  b"),
        ]
        for words, stored in cases:
            with self.subTest(words=words), h.temp_drive(FILES) as root:
                r = nq(root, "A.TXT", *words)
                self.assertEqual(r.code, 0)
                self.assertIn(LINE_A + b"  " + stored[:36].encode() + b"\r\n", r.stdout)
                self.assertEqual(nqfile.read(comment_path(root)).live(), {"A.TXT": stored})
                self.assertEqual(read_bytes(comment_path(root)), nqfile.build([("A.TXT", stored)]))
                if len(stored) > 36:
                    self.assertIn(b"\r\na        txt  " + stored.encode() + b"\r\n", nq(root, "A.TXT", "/L").stdout)

    def test_a_name_without_extension_selects_only_that_entry(self):
        with h.temp_drive({"FOO": b"1", "FOO.TXT": b"2"}) as root:
            r = nq(root, "FOO", "bare")
            self.assertIn(b"\r\n  1 comment added\r\n", r.stdout)
            self.assertEqual(nqfile.read(comment_path(root)).live(), {"FOO": "bare"})

    def test_directories_and_the_comment_file_itself_get_the_text_too(self):
        with h.temp_drive({"A.TXT": b"a", "SUB/": None}) as root:
            r = nq(root, "*.*", "all")
            self.assertIn(b"\r\n  3 comments added\r\n", r.stdout)
            self.assertEqual(nqfile.read(comment_path(root)).live(),
                             {"A.TXT": "all", "NOTELO.NQ": "all", "SUB": "all"})
            # In a subdirectory "." and ".." are entries as well.
            r = nq(root, "SUB", "inside")
            self.assertIn(b"\r\n  3 comments added\r\n", r.stdout)
            self.assertEqual(set(nqfile.read(comment_path(root, "SUB")).live()), {".", "..", "NOTELO.NQ"})

    def test_names_with_bytes_beyond_ascii_are_commented_under_their_alias(self):
        with h.temp_drive({}) as root:
            with open(os.path.join(root, "caf\u00e9 menu.txt"), "wb") as f:
                f.write(b"menu")
            listing = nq(root, "*.TXT").stdout
            alias_line = listing.split(b"\r\n")[2]
            alias = (alias_line[:8].rstrip() + b"." + alias_line[9:12].rstrip()).decode().upper()
            self.assertRegex(alias, r"^[A-Z0-9]{1,2}[0-9A-F]{4}~1\.TXT$")
            r = nq(root, alias, "menu of the day")
            self.assertEqual(r.code, 0)
            self.assertEqual(nqfile.read(comment_path(root)).live(), {alias: "menu of the day"})
            self.assertIn(b"  menu of the day\r\n", nq(root, "*.TXT").stdout)

    def test_a_full_table_stops_with_the_memory_message_and_keeps_what_was_written(self):
        with h.temp_drive({"F%04d.DAT" % i: b"" for i in range(700)}) as root:
            r = nq(root, "*.DAT", "many")
            self.assertEqual(r.code, 1)
            self.assertTrue(r.stdout.endswith(b"  many\r\nMemory Error. Compact the files\r\n"))
            stored = nqfile.read(comment_path(root))
            self.assertTrue(stored.consistent())
            self.assertEqual(stored.count, 695)
            self.assertEqual(stored.name(694), "F0694.DAT")
            # The file as it stands loads and lists.
            self.assertIn(b"f0694    dat          0   3-01-87   1:05p  many\r\n", nq(root, "F0694.DAT").stdout)


class DeleteTest(unittest.TestCase):
    def test_erasing_lists_each_commented_entry(self):
        with h.temp_drive(FILES) as root:
            nq(root, "*.TXT", "note")
            r = nq(root, "?.TXT", "/D")
            self.assertEqual(r.stdout, START + heading(b"C:\\", True) + LINE_A + b"\r\n" + LINE_B + b"\r\n"
                             + LINE_C + b"\r\n\r\n  3 comments deleted\r\n")
            self.assertFalse(os.path.exists(comment_path(root)), "no live comment left: file removed")

    def test_erasing_one_of_two(self):
        with h.temp_drive(FILES) as root:
            nq(root, "*.TXT", "note")
            r = nq(root, "B.TXT", "/D", "/L")
            self.assertEqual(r.stdout, START + heading(b"C:\\", True) + LINE_B + b"\r\n\r\n  1 comment deleted\r\n")
            self.assertEqual(read_bytes(comment_path(root)),
                             nqfile.build([("A.TXT", "note"), ("B.TXT", "note", True), ("C.TXT", "note")]))

    def test_an_entry_without_a_comment_is_passed_over(self):
        with h.temp_drive(FILES) as root:
            nq(root, "A.TXT", "note")
            before = read_bytes(comment_path(root))
            r = nq(root, "B.TXT", "/D")
            self.assertEqual((r.code, r.stdout), (0, START + b"  0 comments deleted\r\n"))
            self.assertEqual(read_bytes(comment_path(root)), before)
            r = nq(root, "SUB\\*.*", "/D")
            self.assertEqual((r.code, r.stdout), (0, START + b"  0 comments deleted\r\n"))

    def test_the_all_comments_question(self):
        question = QUESTION
        cases = [  # (keys, what follows the question, exit code, comments left)
            (b"x", b"X\r\n\r\nno comments deleted\r\n", 0, True),
            (b"n", b"N\r\n\r\nno comments deleted\r\n", 0, True),
            (b"\x00\x48", b"\r\n", 0, True),
            (b"", b"\r\n", 1, True),  # the end of the input is Ctrl-C, and no answer
            (b"y", b"Y\r\n\r\n" + heading(b"C:\\", True) + LINE_A + b"\r\n\r\n  1 comment deleted\r\n", 0, False),
        ]
        for keys, after, code, left in cases:
            with self.subTest(keys=keys), h.temp_drive(FILES) as root:
                nq(root, "A.TXT", "note")
                # A record of an entry that no longer exists goes with the whole file.
                nqfile.write(comment_path(root), nqfile.build([("A.TXT", "note"), ("GONE.TXT", "old")]))
                before = read_bytes(comment_path(root))
                r = nq(root, "/D", keys=keys)
                self.assertEqual((r.code, r.stdout), (code, START + question + after))
                if left:
                    self.assertEqual(read_bytes(comment_path(root)), before)
                else:
                    self.assertFalse(os.path.exists(comment_path(root)))

    # On standard input every byte is a key at once, and the pause check after each entry would
    # take an answer meant for a later question; the headless machine gives each key when
    # the program waits for it.
    def virtual(self, root, args, key_lines):
        result, _ = h.run_virtual(NQ, args, key_lines, drives={"C": root})
        return result

    def test_ctrl_c_at_the_question_ends_the_run(self):
        with h.temp_drive(FILES) as root:
            nq(root, "A.TXT", "note")
            before = read_bytes(comment_path(root))
            r = self.virtual(root, ["/D"], ["5 Ctrl-C"])
            self.assertEqual((r.code, r.stdout), (0, START + QUESTION + b"\r\n"))
            self.assertEqual(read_bytes(comment_path(root)), before)

    def test_the_question_comes_for_each_directory_with_a_comment_file(self):
        with h.temp_drive(FILES) as root:
            nq(root, "A.TXT", "top")
            nq(root, "SUB\\E.TXT", "below")
            r = self.virtual(root, ["*.*", "/D", "/S"], ["5 y", "10 y"])
            self.assertEqual(r.stdout.count(QUESTION + b"Y\r\n\r\n"), 2)
            self.assertTrue(r.stdout.endswith(b"\r\n  2 comments deleted\r\n"))
            self.assertFalse(os.path.exists(comment_path(root)))
            self.assertFalse(os.path.exists(comment_path(root, "SUB")))
            nq(root, "SUB\\E.TXT", "below")
            r = self.virtual(root, ["*.*", "/D", "/S"], ["5 n"])  # C:\ has no file now
            self.assertEqual(r.stdout, START + QUESTION + b"N\r\n\r\nno comments deleted\r\n")
            self.assertTrue(os.path.exists(comment_path(root, "SUB")))


class PackTest(unittest.TestCase):
    def test_records_of_missing_entries_and_erased_records_are_dropped(self):
        with h.temp_drive(FILES) as root:
            nqfile.write(comment_path(root), nqfile.build([
                ("GONE.TXT", "gone"), ("A.TXT", "alpha"), ("OLD.TXT", "erased", True),
                ("C.TXT", "gamma"), ("SUB", "a directory"), ("*.TXT", "a pattern"), ("b.txt", "lower case")]))
            r = nq(root, "/PACK")
            self.assertEqual((r.code, r.stdout), (0, START + b" Directory of C:\r\n     Compacted.\r\n\r\n"))
            self.assertEqual(read_bytes(comment_path(root)), nqfile.build(
                [("A.TXT", "alpha"), ("C.TXT", "gamma"), ("SUB", "a directory")]))

    def test_nothing_kept_leaves_no_file(self):
        with h.temp_drive(FILES) as root:
            nqfile.write(comment_path(root), nqfile.build([("GONE.TXT", "gone"), ("A.TXT", "x", True)]))
            r = nq(root, "/PACK")
            self.assertEqual(r.stdout, START + b" Directory of C:\r\n     Compacted.\r\n\r\n")
            self.assertFalse(os.path.exists(comment_path(root)))

    def test_with_subdirectories_each_comment_file_gets_its_block(self):
        tree = dict(FILES, **{"SUB/DEEP/F.TXT": b"f", "OTHER/G.TXT": b"g"})
        with h.temp_drive(tree) as root:
            nq(root, "SUB\\E.TXT", "e")
            nq(root, "SUB\\DEEP\\F.TXT", "f")
            nq(root, "OTHER\\G.TXT", "g")
            r = nq(root, "SUB\\..", "/PACK", "/S")
            self.assertEqual(r.stdout, START
                             + b" Directory of C:\\OTHER\r\n     Compacted.\r\n\r\n"
                             + b" Directory of C:\\SUB\r\n     Compacted.\r\n\r\n"
                             + b" Directory of C:\\SUB\\DEEP\r\n     Compacted.\r\n\r\n")
            self.assertEqual(nqfile.read(comment_path(root, "SUB")).live(), {"E.TXT": "e"})

    def test_pack_takes_precedence_over_edit_and_delete(self):
        with h.temp_drive(FILES) as root:
            nq(root, "A.TXT", "keep")
            r = nq(root, "/E", "/D", "/PACK")
            self.assertEqual(r.stdout, START + b" Directory of C:\r\n     Compacted.\r\n\r\n")
            self.assertEqual(nqfile.read(comment_path(root)).live(), {"A.TXT": "keep"})



class FullDiskTest(unittest.TestCase):
    # A small file system of its own in a private mount namespace (no privilege needed),
    # filled up: 51 records are 4,064 bytes, one page; a 52nd needs another.
    SCRIPT = """set -e
mount -t tmpfs -o size=64k tmpfs "$1"
cd "$1"
cp "$3" NOTELO.NQ
printf e > E.TXT
dd if=/dev/zero of=FILL bs=4096 2>/dev/null || true
set +e
DOSDRIVE_C="$1" "$2" 'C:E.TXT' fifty-second < /dev/null
echo "[code $?]"
cmp -s "$3" NOTELO.NQ && echo "[unchanged]"
DOSDRIVE_C="$1" "$2" 'C:' /C < /dev/null > /dev/null
echo "[listed $?]"
"""

    def test_a_comment_that_does_not_fit_leaves_the_file_as_it_was(self):
        h.require_tool("unshare")
        env = h.clean_environment()
        probe = subprocess.run(["unshare", "-rm", "true"], env=env, stderr=subprocess.PIPE)
        if probe.returncode != 0:
            self.skipTest("no private mount namespace here: %s" % probe.stderr.decode())
        records = [("F%02d.TXT" % i, "comment %d" % i) for i in range(51)]
        with h.temp_drive() as mount_point, h.temp_drive({"OLD.NQ": nqfile.build(records)}) as work:
            proc = subprocess.run(["unshare", "-rm", "sh", "-c", self.SCRIPT, "sh", mount_point,
                                   os.path.abspath(NQ), os.path.join(work, "OLD.NQ")],
                                  env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        out = proc.stdout.decode("latin-1")
        self.assertIn("Error writing C:\\NOTELO.NQ\r\n[code 1]\n[unchanged]\n[listed 0]\n", out, proc.stderr)


if __name__ == "__main__":
    h.main()
