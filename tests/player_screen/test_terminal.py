"""MORVIX in a real terminal (tmux): the frame's glyphs, colours and cursor as the terminal
shows them, the alternate screen, and the terminal given back after the show ends, after
Ctrl-C and after SIGTERM and the other signals that end a program."""

import os
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "harness"))
import dosharness as h  # noqa: E402

PROGRAMS = h.program_arguments(["morvix", "showc"])
MORVIX = PROGRAMS["morvix"]
SHOWC = PROGRAMS["showc"]

SHOW = """slide
own-actions yes
cursor 3 7 shape=0x07
chars
|\u263a Hello \u2554\u2550\u2557
|blink
|
|
|
|
|
|
|
|
|
|
|
|
|
|
|
|
|
|
|
|
|
|                                                                          corner
attrs 0x07
legend y=1E b=8C r=70
|y yyyyy rrr
|bbbbb
"""


class Terminal(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="morvix-tty-")
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", self.dir]))
        source = os.path.join(self.dir, "show.txt")
        with open(source, "w", encoding="utf-8") as f:
            f.write(SHOW)
        subprocess.run([SHOWC, "compile", source, os.path.join(self.dir, "SHOW.PVX")], check=True)
        self.stty = os.path.join(self.dir, "stty.txt")

    def start(self, show="SHOW", extra=None, term="tmux-256color"):
        env = h.clean_environment(extra=dict({"PC_SOUND": "off"}, **(extra or {})))
        # The terminal's settings are written down once the player has ended.
        command = ["sh", "-c", 'cd "$1" && TERM="$5" "$2" "$4"; s=$?; stty -a > "$3"; exit $s', "sh",
                   self.dir, MORVIX, self.stty, show, term]
        return h.Tmux(command, env=env, cwd=self.dir)

    def display(self, t, fmt):
        return t._tmux("display", "-p", "-t", t.name, fmt).stdout.decode().strip()

    def wait_for_show(self, t):
        deadline = time.monotonic() + 20
        while self.display(t, "#{alternate_on}") != "1" or "Hello" not in t.capture():
            if time.monotonic() > deadline:
                raise AssertionError("the show did not appear:\n" + t.capture())
            time.sleep(0.1)

    def check_given_back(self, t):
        pane = t.wait_for("[exit ")
        deadline = time.monotonic() + 20
        while not os.path.exists(self.stty) or os.path.getsize(self.stty) == 0:
            if time.monotonic() > deadline:
                raise AssertionError("stty did not run:\n" + pane)
            time.sleep(0.1)
        self.assertEqual(self.display(t, "#{alternate_on} #{cursor_flag}"), "0 1")
        self.assertIn("MORVIX presentation player", pane)  # the normal screen, as it was
        self.assertNotIn("Hello", pane)
        with open(self.stty) as f:
            settings = f.read().split()
        for flag in ("icanon", "echo", "isig", "icrnl", "ixon"):
            self.assertIn(flag, settings)
        return pane

    def test_frame_glyphs_colours_and_cursor(self):
        with self.start() as t:
            self.wait_for_show(t)
            shown = t._tmux("capture-pane", "-e", "-p", "-t", t.name).stdout.decode("utf-8")
            lines = shown.split("\n")
            # Code page 437 glyphs; yellow on blue (1Eh), black on grey (70h),
            # blinking bright red (8Ch).
            self.assertIn("\x1b[93m\x1b[44m\u263a", lines[0])
            self.assertIn("\x1b[93m\x1b[44mHello", lines[0])
            self.assertIn("\x1b[30m\x1b[47m\u2554\u2550\u2557", lines[0])
            self.assertIn("\x1b[5m\x1b[91mblink", lines[1])
            self.assertEqual(self.display(t, "#{cursor_y} #{cursor_x} #{cursor_flag}"), "3 7 1")
            t.type("q")  # the only slide's list claims nothing: the show ends
            pane = self.check_given_back(t)
            self.assertIn("[exit 0]", pane)

    def test_a_terminal_type_without_colours_gets_the_monochrome_display(self):
        for term in ("vt100", "dumb"):
            with self.subTest(term=term), self.start(term=term) as t:
                self.wait_for_show(t)
                lines = t._tmux("capture-pane", "-e", "-p", "-t", t.name).stdout.decode("utf-8").split("\n")
                # 1Eh is bright, 70h reverse, 8Ch bright and blinking: no colours at all.
                self.assertIn("\x1b[1m\u263a", lines[0])
                self.assertIn("\x1b[7m\u2554\u2550\u2557", lines[0])
                self.assertIn("\x1b[1;5mblink", lines[1])
                for line in lines:
                    self.assertNotRegex(line, "\x1b\\[(3|4|9)[0-7]m")
                t.type("q")
                t.wait_for("[exit 0]")

    def test_a_resize_repaints_the_frame(self):
        with self.start() as t:
            self.wait_for_show(t)
            # The pane is wiped behind the player's back; a resize makes it draw the
            # whole frame again.
            t._tmux("send-keys", "-R", "-t", t.name)
            deadline = time.monotonic() + 20
            while "Hello" in t.capture():
                self.assertLess(time.monotonic(), deadline)
                time.sleep(0.1)
            t._tmux("resize-window", "-t", t.name, "-x", "100", "-y", "30")
            pane = t.wait_for("corner")
            self.assertEqual(pane.split("\n")[23], " " * 74 + "corner")
            self.assertTrue(pane.startswith("\u263a Hello \u2554\u2550\u2557"))
            t.type("q")
            t.wait_for("[exit 0]")

    def test_ctrl_c_gives_the_terminal_back(self):
        with self.start() as t:
            self.wait_for_show(t)
            t.send("C-c")
            pane = self.check_given_back(t)
            self.assertIn("[exit 0]", pane)

    def test_ending_signals_give_the_terminal_back(self):
        for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGUSR1):
            with self.subTest(signal=sig.name):
                if os.path.exists(self.stty):
                    os.remove(self.stty)
                with self.start() as t:
                    self.wait_for_show(t)
                    shell = self.display(t, "#{pane_pid}")
                    # The pane's shell runs sh, which runs the player: found by its parents.
                    child = subprocess.run(["pgrep", "-P", shell], stdout=subprocess.PIPE).stdout.split()
                    player = subprocess.run(["pgrep", "-P", child[0]], stdout=subprocess.PIPE).stdout.split()
                    self.assertEqual(len(player), 1)
                    os.kill(int(player[0]), sig)
                    self.check_given_back(t)

    def test_fatal_tone_on_the_sound_output(self):
        # ALSA's file output stands in for the sound card.
        raw = os.path.join(self.dir, "speaker.raw")
        with open(os.path.join(self.dir, ".asoundrc"), "w") as f:
            f.write('pcm.!default {\n type file\n slave.pcm "null"\n file "%s"\n format "raw"\n}\n' % raw)
        no_server = "unix:" + os.path.join(self.dir, "no-server")  # ALSA, not a sound server
        with self.start("NOSUCH", {"PC_SOUND": "on", "HOME": self.dir, "PULSE_SERVER": no_server}) as t:
            t.wait_for("FILE NOT FOUND")
            deadline = time.monotonic() + 20
            while not os.path.exists(raw) or os.path.getsize(raw) < 4000:
                if time.monotonic() > deadline:
                    raise AssertionError("no sound was made")
                time.sleep(0.1)
            t.send("Enter")
            self.check_given_back(t)
        with open(raw, "rb") as f:
            data = f.read()
        samples = struct.unpack("<%dh" % (len(data) // 2), data)
        lengths = []
        for i in range(1, len(samples)):
            if samples[i] != samples[i - 1]:
                lengths.append(i)
        halves = [b - a for a, b in zip(lengths, lengths[1:])]
        # The fatal tone, divisor 4096: 291 Hz, a half period of 82.4 samples at 48 kHz.
        self.assertTrue(halves)
        self.assertTrue(all(n in (82, 83) for n in halves), halves[:10])


if __name__ == "__main__":
    h.main()
