"""Reading the record the headless machine writes to PC_LOG."""


class Frame:
    """A screen as recorded: 25 rows of 80 glyphs and 25 rows of 80 attributes."""

    def __init__(self, tick, rows, attributes):
        self.tick = tick
        self.rows = rows              # 25 str of 80 characters
        self.attributes = attributes  # 25 lists of 80 ints

    def text(self):
        return "\n".join(self.rows)

    def attribute(self, row, col):
        return self.attributes[row][col]


class Record:
    def __init__(self, text):
        self.frames = []
        self.items = []  # (kind, tick, fields) in order; frames as ("F", tick, Frame)
        lines = text.split("\n")
        i = 0
        while i < len(lines):
            line = lines[i]
            i += 1
            if not line:
                continue
            kind, _, rest = line.partition(" ")
            fields = rest.split(" ")
            tick = int(fields[0])
            if kind == "F":
                rows = lines[i:i + 25]
                hexes = lines[i + 25:i + 50]
                i += 50
                if len(rows) != 25 or len(hexes) != 25:
                    raise ValueError("a frame cut short in the record")
                attrs = [[int(h[k:k + 2], 16) for k in range(0, 160, 2)] for h in hexes]
                frame = Frame(tick, rows, attrs)
                self.frames.append(frame)
                self.items.append(("F", tick, frame))
            elif kind in ("M", "C", "T", "X"):
                self.items.append((kind, tick, fields[1:]))
            else:
                raise ValueError("unknown record line: %r" % line)

    def of(self, kind):
        return [(tick, fields) for k, tick, fields in self.items if k == kind]

    def tones(self):
        """(start tick, divisor, ticks) of each tone."""
        return [(t, int(f[0]), int(f[1])) for t, f in self.of("T")]

    def exit(self):
        """(tick, code text) of the end, or None."""
        ends = self.of("X")
        return (ends[-1][0], ends[-1][1][0]) if ends else None

    def last_frame(self):
        return self.frames[-1] if self.frames else None
