"""The Unix habits of MORVIX's command line: a sole --help or --version, and a
sole host path to a .PVX file, which plays with its folder as drive C:.
Every DOS form of the command line stays as it was (the other player tests
hold those to their bytes); here, that the new forms take nothing from them."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "harness"))
sys.path.insert(0, os.path.dirname(__file__))
import dosharness as h  # noqa: E402
import pclog  # noqa: E402

PROGRAMS = h.program_arguments(["morvix", "showc"])
MORVIX = PROGRAMS["morvix"]
SHOWC = PROGRAMS["showc"]

# The head of the player's usage message for an unknown option (test_player_runs
# holds it to its bytes).
USAGE_HEAD = b"\aMORVIX: Unknown option.  Usage is: MORVIX filename options\r\n"
VERSION = b"MORVIX, Quennet Issue, version 1.0\r\n"


def one_slide(text):
    return "slide\nown-actions yes\nchars\n|%s\n" % text


def play(args, cwd, keys=("30 Esc",), drives=None, env=None):
    """A run on the headless machine: (Result, Record)."""
    result, log = h.run_virtual(MORVIX, args, key_lines=keys, cwd=cwd, drives=drives, env=env,
                                idle_limit=100)
    return result, pclog.Record(log)


def shown(record):
    """The first row of every frame drawn."""
    return [frame.rows[0].rstrip() for frame in record.frames]


class Work(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="morvix-habits-")
        self.addCleanup(shutil.rmtree, self.dir)
        self.elsewhere = os.path.join(self.dir, "elsewhere")
        os.mkdir(self.elsewhere)

    def show(self, relative, text):
        """Compiles the text show into the file `relative` of the work folder."""
        path = os.path.join(self.dir, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        source = os.path.join(self.dir, "show.txt")
        with open(source, "w", encoding="utf-8") as f:
            f.write(text)
        r = subprocess.run([SHOWC, "compile", source, path], capture_output=True)
        self.assertEqual(r.returncode, 0, r.stderr)
        os.remove(source)
        return path


class HelpAndVersion(Work):
    def test_help_says_what_each_option_does(self):
        r, record = play(["--help"], self.elsewhere, keys=())
        self.assertEqual(r.code, 0)
        self.assertEqual(r.stderr, b"")
        self.assertTrue(r.stdout.startswith(b"Usage: MORVIX [SHOW] [options]"), r.stdout)
        lines = r.stdout.split(b"\r\n")
        for option in (b"-macros", b"-xlate HEX", b"-mem KB", b"-snow, -ega, -compaq", b"-slow", b"-xxx"):
            with self.subTest(option=option):
                # Each option begins a line of its own, with its words after it.
                self.assertTrue(any(line.startswith(b"  " + option) for line in lines), option)
        self.assertIn(b"_ALT_A_Z.QM1", r.stdout)
        # Text only: no mode set, no frame, no banner.
        self.assertEqual((record.of("M"), record.frames), ([], []))
        self.assertNotIn(b"Copyright", r.stdout)

    def test_version(self):
        r, record = play(["--version"], self.elsewhere, keys=())
        self.assertEqual((r.code, r.stdout, r.stderr), (0, VERSION, b""))
        self.assertEqual(record.frames, [])

    def test_only_a_sole_word_is_a_unix_request(self):
        # Beside another word, or in another case, they are options the player
        # does not know: its usage message, as ever.
        for args in (["--help", "SHOW"], ["SHOW", "--version"], ["--HELP"], ["-help"], ["--version", "-macros"]):
            with self.subTest(args=args):
                r, record = play(args, self.elsewhere, keys=())
                self.assertEqual(r.code, 0)
                self.assertTrue(r.stdout.startswith(USAGE_HEAD), r.stdout)
                self.assertEqual(record.frames, [])


class HostPath(Work):
    def test_a_host_path_plays_with_its_folder_as_drive_c(self):
        path = self.show("talks/may.pvx", one_slide("Host path show"))
        for arg in (path, os.path.relpath(path, self.elsewhere)):
            with self.subTest(arg=arg):
                r, record = play([arg], self.elsewhere)
                self.assertEqual(r.code, 0, r)
                self.assertEqual(shown(record), ["Host path show"])

    def test_names_that_are_no_dos_names_play_by_their_alias(self):
        cases = ["talks/My Talk (final).pvx", "talks/two.dots.PVX", "talks/Caf\u00e9.Pvx", "talks/.hidden.pvx"]
        for relative in cases:
            with self.subTest(name=relative):
                path = self.show(relative, one_slide("Alias of " + os.path.basename(relative)[:5]))
                r, record = play([path], self.elsewhere)
                self.assertEqual(r.code, 0, r)
                self.assertEqual(shown(record), ["Alias of " + os.path.basename(relative)[:5]])

    def test_two_names_alike_but_for_case_each_play_their_own(self):
        lower = self.show("pair/show.pvx", one_slide("the lower one"))
        upper = self.show("pair/SHOW.PVX", one_slide("the upper one"))
        for path, text in ((lower, "the lower one"), (upper, "the upper one")):
            with self.subTest(path=path):
                r, record = play([path], self.elsewhere)
                self.assertEqual(shown(record), [text])

    def test_a_link_plays_the_file_it_leads_to_from_that_folder(self):
        # The show chains to _FILE_2.PVX, which lies beside the real file only.
        target = self.show("real/first.pvx", "slide\nown-actions yes\n"
                              "action on=letter:'c' do=chain chain='2'\nchars\n|First show\n")
        self.show("real/_FILE_2.PVX", one_slide("Chained show"))
        link = os.path.join(self.dir, "links", "link.pvx")
        os.makedirs(os.path.dirname(link))
        os.symlink(target, link)
        r, record = play([link], self.elsewhere, keys=("30 c", "60 Esc"))
        self.assertEqual(r.code, 0, r)
        self.assertEqual(shown(record), ["First show", "Chained show"])

    def test_the_folder_wins_over_the_settings(self):
        path = self.show("talks/may.pvx", one_slide("From the folder"))
        self.show("other/MAY.PVX", one_slide("From DOSDRIVE_C"))
        r, record = play([path], self.elsewhere, drives={"C": os.path.join(self.dir, "other")},
                         env={"DOSDRIVE": "D", "DOSDRIVE_D": self.elsewhere})
        self.assertEqual(r.code, 0, r)
        self.assertEqual(shown(record), ["From the folder"])

    def test_dos_forms_with_an_extension_stay_as_they_were(self):
        # No host file by that path (a DOS path, a directory, another argument
        # beside it): the player reads its command line as ever, and refuses
        # the extension.
        self.show("talks/may.pvx", one_slide("never shown"))
        os.mkdir(os.path.join(self.dir, "folder.pvx"))
        cases = [
            (["C:\\TALKS\\MAY.PVX"], self.dir),
            (["folder.pvx"], self.dir),
            (["talks/may.pvx", "-macros"], self.dir),
            (["talks/may.pvx", "talks/may.pvx"], self.dir),
        ]
        for args, cwd in cases:
            with self.subTest(args=args):
                r, record = play(args, cwd, keys=("40 Enter",))
                self.assertIn("-- DON'T PUT EXTENSION ON FILENAME --", record.last_frame().text())
        # A sole host path (it holds '/') that leads to no file is told so, before the screen.
        r, record = play(["talks/nothere.pvx"], self.dir, keys=("40 Enter",))
        self.assertEqual((r.code, r.stderr), (1, b"MORVIX: no such file: talks/nothere.pvx\r\n"))
        self.assertEqual(record.frames, [])

    def test_a_dos_name_is_untouched(self):
        # MAY names MAY.PVX in the current directory, as always, even when a
        # host file of that very name (without extension) lies there.
        self.show("MAY.PVX", one_slide("Dos name show"))
        with open(os.path.join(self.dir, "MAY"), "w") as f:
            f.write("not a show")
        r, record = play(["MAY"], self.dir)
        self.assertEqual(r.code, 0, r)
        self.assertEqual(shown(record), ["Dos name show"])


if __name__ == "__main__":
    h.main()
