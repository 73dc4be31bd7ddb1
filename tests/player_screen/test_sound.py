"""The speaker on the host's sound output. A private sound server with a null sink, recorded
from its monitor with parec, and ALSA's file output (a private HOME with its own .asoundrc)
stand in for the sound card, so the samples the speaker made can be read back. No sound
output, or PC_SOUND=off, is silent and reports nothing."""

import os
import struct
import subprocess
import sys
import tempfile
import time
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
        # No sound server: ALSA is the sound output here.
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.home,
               "PULSE_SERVER": "unix:" + os.path.join(self.home, "no-server")}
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
                                                        "PULSE_SERVER": "unix:" + os.path.join(self.home, "none"),
                                                        "ALSA_CONFIG_PATH": os.path.join(self.home, "none")},
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30)
        self.assertEqual((proc.returncode, proc.stdout, proc.stderr), (0, b"", b""))


def half_periods(samples):
    """The lengths of the half periods inside each run of sound, run by run."""
    out, run, last_flip = [], [], None
    for i in range(1, len(samples)):
        a, b = samples[i - 1], samples[i]
        if b == 0:
            if run:
                out.append(run)
            run, last_flip = [], None
            continue
        if a != 0 and (a > 0) != (b > 0):
            if last_flip is not None:
                run.append(i - last_flip)
            last_flip = i
    if run:
        out.append(run)
    return out


class SoundServer(unittest.TestCase):
    """Through the sound server's simple interface: a pulseaudio of the test's own."""

    def setUp(self):
        for tool in ("pulseaudio", "parec"):
            h.require_tool(tool)
        self.dir = tempfile.mkdtemp(prefix="speaker-server-")
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", self.dir]))
        socket = os.path.join(self.dir, "native")
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.dir,
                    "XDG_RUNTIME_DIR": self.dir, "PULSE_SERVER": "unix:" + socket}
        self.server_log = open(os.path.join(self.dir, "server.log"), "wb")
        self.addCleanup(self.server_log.close)
        self.server = subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
             "--log-target=stderr",
             "-L", "module-native-protocol-unix socket=%s auth-anonymous=1" % socket,
             "-L", "module-null-sink sink_name=speaker rate=%d channels=1" % RATE],
            env=self.env, stdout=self.server_log, stderr=self.server_log)
        self.addCleanup(self.stop, self.server)
        self.wait(lambda: os.path.exists(socket), "the sound server did not start")

    def stop(self, proc):
        if proc.poll() is None:
            proc.terminate()
            try:
                proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()

    def wait(self, ready, why, timeout=20):
        deadline = time.monotonic() + timeout
        while not ready():
            if time.monotonic() > deadline:
                raise AssertionError(why)
            time.sleep(0.05)

    def recording(self):
        with open(self.raw, "rb") as f:
            data = f.read()
        return struct.unpack("<%dh" % (len(data) // 2), data[:len(data) // 2 * 2])

    def test_square_waves_through_the_sound_server(self):
        self.raw = os.path.join(self.dir, "monitor.raw")
        out = open(self.raw, "wb")
        self.addCleanup(out.close)
        recorder = subprocess.Popen(["parec", "-d", "speaker.monitor", "--format=s16le", "--rate=%d" % RATE,
                                     "--channels=1", "--raw", "--latency-msec=20"],
                                    env=self.env, stdout=out, stderr=subprocess.DEVNULL)
        self.addCleanup(self.stop, recorder)

        # Recording has begun once the monitor's samples flow (a fifth of a second of them).
        self.wait(lambda: len(self.recording()) >= RATE // 5, "parec did not start recording")
        # ALSA would write here if the sound server were not used.
        alsa_file = os.path.join(self.dir, "alsa.raw")
        with open(os.path.join(self.dir, ".asoundrc"), "w") as f:
            f.write(FILE_OUTPUT % alsa_file)
        proc = subprocess.run([PROBE, "1280:300", "4096:300"], env=self.env, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=30)
        self.assertEqual((proc.returncode, proc.stdout, proc.stderr), (0, b"", b""))
        # Both tones, then a tenth of a second of silence after them.
        def both_recorded():
            samples = self.recording()
            sound = [i for i, v in enumerate(samples) if v != 0]
            return len(half_periods(samples)) >= 2 and sound and len(samples) - sound[-1] > RATE // 10
        self.wait(both_recorded, "the tones did not reach the sound server")
        # The first tone, then the second. A busy machine may break a tone into
        # runs, and where the second tone follows the first without a gap the
        # half period across the change has a length of neither: one such
        # length is allowed per run.
        runs = [run for run in half_periods(self.recording()) if len(run) > 2]
        kinds, odd = [], []
        for run in runs:
            for n in run[1:-1]:
                if n in (25, 26):
                    kind = 1280
                elif n in (82, 83):
                    kind = 4096
                else:
                    odd.append(n)
                    continue
                if not kinds or kinds[-1] != kind:
                    kinds.append(kind)
        self.assertLessEqual(len(odd), len(runs), "half periods of neither tone: %r" % odd[:12])
        self.assertEqual(kinds, [1280, 4096])
        self.assertFalse(os.path.exists(alsa_file))


if __name__ == "__main__":
    h.main()
