"""Shows compiled with showc and played on the headless machine, for the tests of the
player's actions, navigation and macros.

A run is summed up as the list of what the machine recorded, in order: ("F", tick, text
of row 0), ("T", tick, divisor, ticks) and ("X", tick, code)."""

import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "harness"))
sys.path.insert(0, os.path.join(HERE, "..", "player"))
import dosharness as h  # noqa: E402
import pclog  # noqa: E402

PROGRAMS = h.program_arguments(["morvix", "showc"])
# Further --NAME PATH arguments a test file asks for (the demo show).
PROGRAMS_EXTRA = {}
if "--demo" in sys.argv:
    PROGRAMS_EXTRA = h.program_arguments(["demo"])
MORVIX = PROGRAMS["morvix"]
SHOWC = PROGRAMS["showc"]

LOW = 12288    # TONE_LOW's divisor
ERROR = 1280   # TONE_ERROR's divisor
FATAL = 4096   # TONE_FATAL's divisor


class Run:
    def __init__(self, result, record):
        self.result = result
        self.record = record

    def summary(self):
        out = []
        for kind, tick, fields in self.record.items:
            if kind == "F":
                out.append(("F", tick, fields.rows[0].rstrip()))
            elif kind == "T":
                out.append(("T", tick, int(fields[0]), int(fields[1])))
            elif kind == "X":
                out.append(("X", tick, fields[0]))
        return out

    def slides(self):
        """Row 0 of each frame, in order."""
        return [f.rows[0].rstrip() for f in self.record.frames]

    def tones(self):
        return [(divisor, ticks) for _, divisor, ticks in self.record.tones()]

    def exit(self):
        return self.record.exit()

    def screen(self):
        return self.record.last_frame().text()


class Stage:
    """A fresh directory (the player's current directory, drive C) holding shows."""

    def __init__(self, test):
        self.dir = tempfile.mkdtemp(prefix="morvix-actions-")
        test.addCleanup(lambda: subprocess.run(["rm", "-rf", self.dir]))

    def _compile(self, command, name, text):
        source = os.path.join(self.dir, name + ".txt")
        with open(source, "w", encoding="utf-8") as f:
            f.write(text)
        out = os.path.join(self.dir, name)
        subprocess.run([SHOWC, command, source, out], check=True)
        os.remove(source)
        with open(out, "rb") as f:
            return f.read()

    def show(self, name, text):
        return self._compile("compile", name, text)

    def macros(self, text, name="_ALT_A_Z.QM1"):
        return self._compile("compile-macros", name, text)

    def file(self, name, data):
        with open(os.path.join(self.dir, name), "wb") as f:
            f.write(data)

    def play(self, args=("SHOW",), keys=(), idle_limit=100):
        """Runs the player; `keys` are PC_KEYS lines ("TICK KEY")."""
        result, log = h.run_virtual(MORVIX, list(args), key_lines=keys, cwd=self.dir,
                                    idle_limit=idle_limit)
        return Run(result, pclog.Record(log))


def slide(title, *lines):
    """A slide block of the text form: its row 0 shows `title`; `lines` are further
    statements (actions, timer ...)."""
    body = ["slide"] + list(lines) + ["chars", "|" + title]
    return "\n".join(body) + "\n"


def stop(title, *lines):
    """A slide that ends the show as soon as it has been drawn (its timer of 0 runs and
    its own list ends the show)."""
    return slide(title, *lines, "action on=slide-timer do=end")


def main():
    h.main()
