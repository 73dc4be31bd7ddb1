"""Black-box tests of the host machine: the drive settings, the DOS key stream on a pipe,
the command tail limit, and a real terminal (tmux): raw mode set and given back on every
way out, keys decoded from what the terminal sends, code page 437 shown as glyphs, the
cursor position report, and the BIOS video of the comment editor."""

import os
import pty
import re
import select
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "harness"))
import dosharness as h  # noqa: E402
import rawfat  # noqa: E402

PROGRAMS = h.program_arguments(["dostest", "sx", "rx"])
DOSTEST = os.path.abspath(PROGRAMS["dostest"])
RAN_OUT = b"standard input ended before the question was answered\n"


class DriveSettings(unittest.TestCase):
    def test_unusable_settings_give_one_line_each(self):
        with h.temp_drive({"HERE.TXT": b"x"}) as root:
            r = h.run(DOSTEST, ["list", "C:\\*.*"], drives={"C": root, "A": "/no/such/dir"},
                      current="Q", bad={"C": "12", "A": "3"}, env={"DOSDRIVE_B": ""})
            self.assertEqual(r.code, 0)
            self.assertEqual(r.stdout, b"HERE.TXT\r\n")
            lines = r.stderr.decode().splitlines()
            self.assertEqual(len(lines), 4, lines)
            self.assertTrue(lines[0].startswith("DOSDRIVE_A: No such file or directory"), lines)
            self.assertTrue(lines[1].startswith("DOSDRIVE_B: "), lines)
            self.assertTrue(lines[2].startswith("DOSDRIVE_C_BAD: "), lines)
            self.assertTrue(lines[3].startswith("DOSDRIVE: "), lines)

    def test_c_is_the_current_directory_when_unset(self):
        with h.temp_drive({"SUB/": None, "SUB/IN.TXT": b"x"}) as root:
            r = h.run(DOSTEST, ["list", "SUB\\*.*"], cwd=root)
            self.assertEqual((r.code, r.stderr), (0, b""))
            self.assertEqual(r.stdout, b".\r\n..\r\nIN.TXT\r\n")

    def test_dosdrive_names_the_current_drive(self):
        with h.temp_drive({"ON_D.TXT": b"x"}) as d, h.temp_drive({"ON_C.TXT": b"x"}) as c:
            r = h.run(DOSTEST, ["list", "*.*"], drives={"C": c, "D": d}, current="d")
            self.assertEqual((r.code, r.stdout, r.stderr), (0, b"ON_D.TXT\r\n", b""))


class KeyStream(unittest.TestCase):
    def test_piped_keys_then_ctrl_c_forever(self):
        r = h.run(DOSTEST, ["keys", "6"], keys=b"a\x00\x48\r")
        # Keys read past the end answered nothing: the run ends with 1 and says so.
        self.assertEqual(r.code, 1)
        self.assertEqual(r.stdout, b"ready\r\n61 00 48 0D 03 03 \r\n")
        self.assertEqual(r.stderr, RAN_OUT)

    def test_ctrl_c_at_the_head_ends_with_the_exit_code(self):
        # The end of input is read as Ctrl-C by 07h: the run goes on to its end,
        # which says that the key was never typed.
        r = h.run(DOSTEST, ["hold", "5"], keys=b"")
        self.assertEqual((r.code, r.stderr), (1, RAN_OUT))
        self.assertTrue(r.stdout.endswith(b"after\r\n"), r.stdout)
        # A Ctrl-C waiting when 02h writes "after" is taken and ends the run
        # with 130, as a shell reports a run broken off by SIGINT; an exit code
        # above that stays.
        for code, status in (("0", 130), ("5", 130), ("201", 201)):
            r = h.run(DOSTEST, ["hold", code], keys=b"k\x03")
            self.assertEqual(r.code, status)
            self.assertTrue(r.stdout.endswith(b"\r\n^C\r\n"), r.stdout)

    def test_a_signal_ends_a_run_with_128_and_its_number(self):
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=sig):
                reader, writer = os.pipe()
                proc = subprocess.Popen([DOSTEST, "hold", "0"], stdin=reader, stdout=subprocess.PIPE,
                                        env=h.clean_environment())
                os.close(reader)
                line = proc.stdout.readline()
                self.assertTrue(line.startswith(b"pid "), line)
                proc.send_signal(sig)
                proc.stdout.read()
                self.assertEqual(proc.wait(timeout=20), 128 + sig)
                os.close(writer)

    def test_cursor_report_without_a_terminal_gives_row_25(self):
        r = h.run(DOSTEST, ["report"], keys=b"")
        self.assertEqual(r.code, 0)
        self.assertEqual(r.stdout, b"ready\r\n\x1b[6n\r\n1B 5B 32 35 3B 30 31 52 \r\n")

    def test_command_tail_over_126_characters_is_refused(self):
        r = h.run(PROGRAMS["sx"], ["A" * 120, "B" * 6])
        self.assertEqual((r.code, r.stdout), (1, b""))
        self.assertIn(b"Command line too long", r.stderr)


class Terminal(unittest.TestCase):
    """Runs in a real terminal: a tmux pane of 80 x 25."""

    def setUp(self):
        self.work = tempfile.TemporaryDirectory(prefix="dostest-tty-")
        self.dir = self.work.name

    def tearDown(self):
        self.work.cleanup()

    def path(self, name):
        return os.path.join(self.dir, name)

    def read(self, name):
        with open(self.path(name)) as f:
            return f.read()

    def wrapped(self, *args):
        """A shell that records the terminal settings before and after the run."""
        line = "stty -g > before; %s %s; echo \"[rc $?]\"; stty -g > after" % (
            DOSTEST, " ".join(args))
        return ["sh", "-c", line]

    def line_settings(self, t):
        tty = t._tmux("display", "-p", "-t", t.name, "#{pane_tty}").stdout.decode().strip()
        return subprocess.run(["stty", "-a", "-F", tty], stdout=subprocess.PIPE,
                              check=True).stdout.decode()

    def test_raw_mode_is_given_back_after_a_normal_end(self):
        with h.Tmux(self.wrapped("keys", "1"), cwd=self.dir) as t:
            t.wait_for("ready")
            settings = self.line_settings(t)
            for flag in ("-icanon", "-echo", "-isig", "-ixon", "-icrnl"):
                self.assertRegex(settings, r"(^|\s)%s(\s|$)" % re.escape(flag))
            t.send("x")
            t.wait_for("[exit")
            self.assertIn("78", t.capture())
            self.assertIn("[rc 0]", t.capture())
        self.assertEqual(self.read("before"), self.read("after"))

    def test_raw_mode_is_given_back_after_sigterm(self):
        with h.Tmux(self.wrapped("hold", "3"), cwd=self.dir) as t:
            pane = t.wait_for("pid ")
            pid = int(re.search(r"pid (\d+)", pane).group(1))
            os.kill(pid, signal.SIGTERM)
            t.wait_for("[exit")
            self.assertIn("[rc 143]", t.capture())  # 128 + SIGTERM
        self.assertEqual(self.read("before"), self.read("after"))

    def test_raw_mode_is_given_back_after_a_crash(self):
        with h.Tmux(self.wrapped("hold", "3"), cwd=self.dir) as t:
            pane = t.wait_for("pid ")
            pid = int(re.search(r"pid (\d+)", pane).group(1))
            os.kill(pid, signal.SIGSEGV)
            t.wait_for("[exit")
            self.assertNotIn("[rc 0]", t.capture())
            self.assertNotIn("[rc 3]", t.capture())
        self.assertEqual(self.read("before"), self.read("after"))

    def test_keys_from_the_terminal(self):
        # tmux sends its own forms of these keys; each arrives as DOS's.
        with h.Tmux([DOSTEST, "keys", "17"], cwd=self.dir) as t:
            t.wait_for("ready")
            for key in ("Up", "F1", "C-Left", "M-a", "BSpace", "BTab", "F10", "DC"):
                t.send(key)
                time.sleep(0.1)  # apart from each other, as a typist sends them
            t.type("\u00e9")
            t.send("Enter")
            pane = t.wait_for("[exit")
            self.assertIn("00 48 00 3B 00 73 00 1E 08 00 0F 00 44 00 53 82 0D", pane)

    def test_code_page_437_is_shown_as_glyphs(self):
        with h.Tmux([DOSTEST, "show", "C9", "CD", "BB", "20", "82", "B0"], cwd=self.dir) as t:
            pane = t.wait_for("[exit")
            self.assertIn("\u2554\u2550\u2557 \u00e9\u2591", pane)

    def test_cursor_report_comes_from_the_terminal(self):
        with h.Tmux([DOSTEST, "report"], cwd=self.dir) as t:
            pane = t.wait_for("[exit")
            # "ready" and a line end put the cursor on row 2, column 1.
            self.assertIn("1B 5B 30 32 3B 30 31 52", pane)

    def test_bios_cursor_and_character_with_attribute(self):
        with h.Tmux([DOSTEST, "bios", "3", "10"], cwd=self.dir) as t:
            pane = t.wait_for("[exit")
            rows = pane.split("\n")
            self.assertEqual(rows[3][10:13], "XXX")
            self.assertIn("cursor 3 10", pane)

    def test_a_ctrl_c_typed_ends_a_program_that_writes_without_pause(self):
        # The break check looks at the terminal now and then, not at every
        # character: a Ctrl-C typed still ends the program.
        with h.Tmux(["sh", "-c", "%s count 6; echo \"[rc $?]\"" % DOSTEST], cwd=self.dir) as t:
            t.wait_for("counting")
            t.send("C-c")
            pane = t.wait_for("[rc ")
            self.assertIn("[rc 130]", pane)
            self.assertIn("^C", pane)

    def test_output_shows_while_the_program_works_without_waiting(self):
        # Output held for the terminal goes out as time passes, even when the
        # program neither waits nor writes again.
        with h.Tmux([DOSTEST, "busy"], cwd=self.dir) as t:
            t.wait_for("working")
            t.send("x")
            t.wait_for("working done")



def run_on_pty(command, env, answers=(), timeout=20):
    """Runs `command` with a pty as its terminal and gives every byte it sent there.
    `answers` are (bytes to wait for, bytes to type) in turn."""
    master, slave = pty.openpty()
    proc = subprocess.Popen(command, stdin=slave, stdout=slave, stderr=slave, env=env,
                            start_new_session=True)
    os.close(slave)
    seen = b""
    pending = list(answers)
    deadline = time.monotonic() + timeout
    try:
        while time.monotonic() < deadline:
            if pending and pending[0][0] in seen:
                os.write(master, pending.pop(0)[1])
            ready, _, _ = select.select([master], [], [], 0.2)
            if not ready:
                continue
            try:
                chunk = os.read(master, 65536)
            except OSError:  # the program ended and the pty is closed
                break
            if not chunk:
                break
            seen += chunk
    finally:
        os.close(master)
        code = proc.wait(timeout=timeout)
    return code, seen


class EscapeSequencesInNames(unittest.TestCase):
    """Names read from a disk that hold ESC sequences: on a real terminal (a pty, whose
    bytes are read back) only the ANSI driver's sequences arrive, translated; an OSC title
    change or a terminal reset shows as text."""

    ESC_GLYPH = "\u2190".encode()

    def setUp(self):
        self.work = tempfile.TemporaryDirectory(prefix="escnames-")
        self.image = h.fat_image(os.path.join(self.work.name, "a.img"),
                                 files={"AAAAAAAA.TXT": b"a", "BBBBBBBB.TXT": b"b", "CCCCCCCC.TXT": b"c"})

    def tearDown(self):
        self.work.cleanup()

    def rename_entries(self, names, erase=False):
        raw = rawfat.RawFat(self.image)
        for entry, name in zip(raw.directory(), names):
            if erase:
                name = b"\xe5" + name[1:]
            raw.write(entry.offset, name)

    def assertNothingDrivesTheTerminal(self, seen):
        self.assertNotIn(b"\x1b]", seen)
        self.assertNotIn(b"\x1bc", seen)
        self.assertNotIn(b"\x1bC", seen)
        self.assertIn(self.ESC_GLYPH + b"]0;", seen)

    def test_live_names_in_sx(self):
        # SX shows names in lower case: "\x1bC" is the reset ESC c on its line.
        self.rename_entries([b"\x1b]0;PW\x07 TXT", b"\x1bC\x1b[s   TXT", b"Z\x1b[31mZ TXT"])
        code, seen = run_on_pty([PROGRAMS["sx"], "A:\\*.*", "/N"], h.clean_environment({"A": self.image}),
                                answers=[(b"(Y/N) ? ", b"n")])
        # Such names cannot be opened by DOS: each is an error on its line.
        self.assertEqual(code, 1, seen)
        self.assertEqual(seen.count(b"Error opening file"), 3, seen)
        self.assertNothingDrivesTheTerminal(seen)
        self.assertIn(self.ESC_GLYPH + b"c\x1b" + b"7", seen)  # the driver's save becomes the terminal's
        self.assertIn(b"z\x1b[31mz", seen)

    def test_erased_names_in_rx(self):
        h.require_tool("mdel")
        for name in ("AAAAAAAA.TXT", "BBBBBBBB.TXT", "CCCCCCCC.TXT"):
            subprocess.run(["mdel", "-i", self.image, "::/" + name], check=True,
                           env=dict(os.environ, MTOOLS_SKIP_CHECK="1"))
        self.rename_entries([b"X\x1b]0;PW\x07TXT", b"X\x1bc\x1b[2JTXT", b"XABCDEFGTXT"], erase=True)
        code, seen = run_on_pty([PROGRAMS["rx"], "A:\\*.*", "/A"], h.clean_environment({"A": self.image}))
        self.assertEqual(code, 0, seen)
        self.assertNothingDrivesTheTerminal(seen)

if __name__ == "__main__":
    h.main()
