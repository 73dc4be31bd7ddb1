"""The speaker on the host's sound output: ALSA's file output stands in for the sound card
(a private HOME with its own .asoundrc), so the samples the speaker made can be read
back. No sound output, or PC_SOUND=off, is silent and reports nothing."""

import os
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "harness"))
import dosharness as h  # noqa: E402

PROBE = h.program_arguments(["probe"])["probe"]
RATE = 48000
PIT = 1193182

FILE_OUTPUT = """pcm.!default {
    type file
    slave.pcm "null"
    file "%s"
    format "raw"
}
"""
NO_CARD = """pcm.!default {
    type hw
    card 9
}
"""


def runs(samples):
    """The lengths of the runs of equal samples."""
    out = []
    for value in samples:
        if out and out[-1][0] == value:
            out[-1][1] += 1
        else:
            out.append([value, 1])
    return out


class Sound(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="speaker-")
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", self.home]))
        self.raw = os.path.join(self.home, "speaker.raw")

    def run_probe(self, tones, config, extra=None):
        with open(os.path.join(self.home, ".asoundrc"), "w") as f:
            f.write(config)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.home}
        env.update(extra or {})
        proc = subprocess.run([PROBE] + tones, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=30)
        return proc

    def samples(self):
        with open(self.raw, "rb") as f:
            data = f.read()
        return struct.unpack("<%dh" % (len(data) // 2), data)

    def test_square_waves_at_the_timer_clock_over_the_divisor(self):
        proc = self.run_probe(["1280:300", "4096:300"], FILE_OUTPUT % self.raw)
        self.assertEqual((proc.returncode, proc.stdout, proc.stderr), (0, b"", b""))
        samples = self.samples()
        self.assertEqual(set(samples), {0x1800, -0x1800})
        lengths = [n for _, n in runs(samples)]
        # Each half period is rate x divisor / (2 x PIT) samples, rounded up or down
        # (the first and last runs of each tone may be cut).
        half_1280 = RATE * 1280 / (2 * PIT)   # 25.7
        half_4096 = RATE * 4096 / (2 * PIT)   # 82.4
        inner = lengths[1:-1]
        short = [n for n in inner if n < 50]
        long = [n for n in inner if n >= 50]
        self.assertTrue(short and long, lengths[:20])
        for n in short[1:-1]:
            self.assertIn(n, (int(half_1280), int(half_1280) + 1))
        for n in long[1:-1]:
            self.assertIn(n, (int(half_4096), int(half_4096) + 1))

    def test_off_and_no_sound_output_are_silent(self):
        for config, extra in ((FILE_OUTPUT % self.raw, {"PC_SOUND": "off"}), (NO_CARD, None)):
            with self.subTest(extra=extra, config=config.split()[3]):
                proc = self.run_probe(["1280:100"], config, extra)
                self.assertEqual((proc.returncode, proc.stdout, proc.stderr), (0, b"", b""))
                self.assertFalse(os.path.exists(self.raw))

    def test_a_broken_sound_configuration_is_silent(self):
        proc = subprocess.run([PROBE, "1280:100"], env={"PATH": "/usr/bin:/bin", "HOME": self.home,
                                                        "ALSA_CONFIG_PATH": os.path.join(self.home, "none")},
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30)
        self.assertEqual((proc.returncode, proc.stdout, proc.stderr), (0, b"", b""))


if __name__ == "__main__":
    h.main()
