"""The player's web page in a real browser (Debian's chromium, headless, driven through the
DevTools protocol): shows played with keys by tick give the same frames, cursor, tones and
end as the headless machine's record of the same show and keys; real key events and the
page's buttons reach the show; the canvas shows the font's glyphs in the display's colours
and blinks; a file that is no show gives the player's own fatal box; ?show= opens a show
of the site with the files it chains to."""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "harness"))
sys.path.insert(0, os.path.join(HERE, "..", "player"))
import devtools  # noqa: E402
import dosharness as h  # noqa: E402
import pclog  # noqa: E402

PROGRAMS = h.program_arguments(["morvix", "showc", "site"])
SITE = PROGRAMS["site"]
TICK_MS = 65536 * 1000 / 1193182

COLOURS = [0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
           0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF]

# A slide of glyphs in several attributes: a plain letter, a box corner, a smiley, a
# blinking word, an underlined and a reverse word (for the monochrome display), and a
# block cursor; any key but Esc goes to the next slide, which hides the cursor.
GLYPH_SHOW = """draw-items 1
slide
own-actions yes
action on=edit:Esc do=end
action on=class:key do=goto to=next
chars
|A\u2554\u263a Blink Under Rev
attrs 0x07
legend a=1E b=2F c=4E k=8F u=01 r=70
|abc kkkkk uuuuu rrr
cursor 3 10 shape=0x07
slide
own-actions yes
action on=class:key do=end
no-cursor
chars
|Second
"""

# A show that chains to _FILE_1.PVX on F2; the macro file types into nothing but makes
# the player read it (Alt-A plays F2).
MAIN_SHOW = """slide
own-actions yes
action on=function:F2 do=chain chain='1'
chars
|Main show
"""
CHAINED_SHOW = """slide
own-actions yes
action on=class:key do=end tone=2:40
chars
|Chained show
"""
MACROS = """macro A
steps F2
"""


def png_pixels(data):
    """(width, height, rows of 0xRRGGBB) of a PNG that chromium wrote (8-bit RGB or RGBA)."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    at, chunks, width = 8, b"", 0
    while at < len(data):
        (length,) = struct.unpack(">I", data[at:at + 4])
        kind = data[at + 4:at + 8]
        body = data[at + 8:at + 8 + length]
        at += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour in (2, 6), (depth, colour)
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            chunks += body
    raw = zlib.decompress(chunks)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 0xFF
        rows.append([line[x * channels] << 16 | line[x * channels + 1] << 8 | line[x * channels + 2]
                     for x in range(width)])
        previous = line
    return width, height, rows


def font_glyphs():
    """{code point: 16 rows} of the page's font file."""
    with open(os.path.join(SITE, "font.bin"), "rb") as f:
        data = f.read()
    glyphs = {}
    for at in range(0, len(data), 18):
        (point,) = struct.unpack("<H", data[at:at + 2])
        glyphs.setdefault(point, data[at + 2:at + 18])
    return glyphs


def items_but_ticks(record):
    """The record without its ticks: frames as their text and attributes, the rest as
    (kind, fields); tones keep their length."""
    out = []
    for kind, tick, fields in record.items:
        if kind == "F":
            out.append(("F", fields.text(), tuple(map(tuple, fields.attributes))))
        else:
            out.append((kind,) + tuple(fields))
    return out


class Stage:
    """A folder of a test's files, served at /t/NAME/ and played on both machines."""

    def __init__(self, root, name):
        self.dir = os.path.join(root, name)
        self.url = "/t/%s/" % name
        os.makedirs(self.dir)

    def compile(self, name, text, command="compile"):
        source = os.path.join(self.dir, name + ".txt")
        with open(source, "w", encoding="utf-8") as f:
            f.write(text)
        subprocess.run([PROGRAMS["showc"], command, source, os.path.join(self.dir, name)], check=True)
        os.remove(source)

    def file(self, name, data):
        with open(os.path.join(self.dir, name), "wb") as f:
            f.write(data)

    def headless(self, args, keys, mode=3):
        result, log = h.run_virtual(PROGRAMS["morvix"], args, key_lines=keys, cwd=self.dir, idle_limit=600,
                                    env={"PC_MODE": str(mode)})
        return pclog.Record(log)


class WebPage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        for name in ("morvix.js", "morvix.wasm", "font.bin", "index.html", "DEMO.PVX"):
            if not os.path.exists(os.path.join(SITE, name)):
                raise AssertionError("%s is not built: scripts/web --build (scripts/test runs it)"
                                     % os.path.join(SITE, name))
        cls.root = tempfile.mkdtemp(prefix="morvix-web-")
        cls.browser = devtools.Browser()
        cls.server = devtools.SiteServer({"/": SITE, "/t/": cls.root})
        cls.page = cls.browser.page()
        # Every file the page asks for reaches the server (the tests read its answers).
        cls.page.send("Network.enable")
        cls.page.send("Network.setCacheDisabled", cacheDisabled=True)
        cls.page.go(cls.server.url("/"))
        cls.page.evaluate("morvix.ready.then(() => true)")
        cls.glyphs = font_glyphs()

    @classmethod
    def tearDownClass(cls):
        cls.page.close()
        cls.browser.close()
        cls.server.close()
        shutil.rmtree(cls.root, ignore_errors=True)

    def tearDown(self):
        # Nothing the page did threw an exception no one caught.
        self.page.evaluate("true")
        thrown = [e["params"]["exceptionDetails"] for e in self.page.events
                  if e.get("method") == "Runtime.exceptionThrown"]
        self.page.events = []
        self.assertEqual([t.get("exception", {}).get("description", t.get("text")) for t in thrown], [])

    def stage(self, name):
        return Stage(self.root, name)

    def play_in_page(self, stage, show, files, keys, mode=3, options=None, limit=60):
        """Plays `show` of the stage's `files` in the page with keys by tick; waits for
        the end; gives (record, run facts)."""
        spec = [{"name": f, "url": stage.url + f} for f in files]
        settings = {"keys": "".join(k + "\n" for k in keys), "record": True, "mode": mode}
        if options is not None:
            settings["options"] = options
        self.page.evaluate("morvix.playUrls(%r, %s, %s).then(() => true)" % (
            show, devtools.json.dumps(spec), devtools.json.dumps(settings)))
        self.page.wait_for("morvix.current().exitCode !== null", limit=limit, step=0.2)
        text = self.page.evaluate("morvix.current().recordText()")
        facts = self.page.evaluate("(() => { const r = morvix.current(); "
                                   "return {code: r.exitCode, tones: r.tones, draws: r.draws}; })()")
        return pclog.Record(text), facts

    def assertSameRun(self, headless, browser):
        expected, got = items_but_ticks(headless), items_but_ticks(browser)
        for i, (e, g) in enumerate(zip(expected, got)):
            if e != g:
                self.fail("item %d differs:\nheadless: %s\nbrowser:  %s" % (i, str(e)[:400], str(g)[:400]))
        self.assertEqual(len(expected), len(got), "the runs recorded %d and %d items" % (len(expected), len(got)))

    def assertToneLog(self, record, tones):
        """The page's speaker got each recorded tone: its divisor on, then off after at
        least its ticks less one."""
        changes = [(t["on"], t["divisor"], t["at"]) for t in tones]
        pairs = [(changes[i], changes[i + 1]) for i in range(0, len(changes) - 1, 2)]
        self.assertEqual(len(changes) % 2, 0, changes)
        self.assertEqual([(on[1]) for on, _ in pairs], [d for _, d, _ in record.tones()])
        for (on, off), (_, _, ticks) in zip(pairs, record.tones()):
            self.assertTrue(on[0] and not off[0])
            self.assertGreaterEqual(off[2] - on[2], (ticks - 1) * TICK_MS)

    # ---- the same runs as on the headless machine ----

    def test_demo_runs_match_the_headless_machine(self):
        stage = self.stage("demo")
        shutil.copy(os.path.join(SITE, "DEMO.PVX"), stage.dir)
        runs = [
            # Every slide, the chime, the timed slide of 91 ticks, the last slide's note.
            [str(t) + " PgDn" for t in (40, 50, 60, 70, 80, 90, 100, 200, 210)],
            # The type-in line, a refused key's tone, the keys list, the macro on Alt-1
            # (keys some ticks apart: a key waiting when a frame is due defers it).
            ["40 F2", "50 O", "55 K", "60 Backspace", "65 Ins", "75 F1", "85 x", "95 Alt-1", "105 Enter",
             "115 Enter"],
            # Ctrl-Break leaves.
            ["40 PgDn", "50 Break"],
        ]
        for keys in runs:
            with self.subTest(keys=keys[:3]):
                headless = stage.headless(["DEMO"], keys)
                browser, facts = self.play_in_page(stage, "DEMO.PVX", ["DEMO.PVX"], keys)
                self.assertGreater(len(headless.frames), 3)
                self.assertSameRun(headless, browser)
                self.assertEqual(facts["code"], int(headless.exit()[1]))
                self.assertToneLog(browser, facts["tones"])

    def test_chained_show_and_macro_file(self):
        stage = self.stage("chain")
        stage.compile("MAIN.PVX", MAIN_SHOW)
        stage.compile("_FILE_1.PVX", CHAINED_SHOW)
        stage.compile("_ALT_A_Z.QM1", MACROS, "compile-macros")
        keys = ["30 Alt-A", "50 x"]
        headless = stage.headless(["MAIN", "-macros"], keys)
        self.assertEqual([f.rows[0].rstrip() for f in headless.frames][-1], "Chained show")
        browser, _ = self.play_in_page(stage, "MAIN.PVX", ["MAIN.PVX", "_FILE_1.PVX", "_ALT_A_Z.QM1"], keys)
        self.assertSameRun(headless, browser)

    def test_a_file_that_is_no_show_gives_the_fatal_box(self):
        stage = self.stage("bad")
        stage.file("NOTES.PVX", b"This is a text file, not a show.\r\n" * 20)
        keys = ["40 Enter"]
        headless = stage.headless(["NOTES"], keys)
        browser, facts = self.play_in_page(stage, "NOTES.PVX", ["NOTES.PVX"], keys)
        self.assertSameRun(headless, browser)
        box = browser.frames[-1].text()
        self.assertIn("-- ERROR READING .PVX FILE --", box)
        self.assertIn("Fatal Error: Press", box)
        self.assertEqual(facts["code"], int(headless.exit()[1]))
        self.assertEqual(self.page.evaluate("document.getElementById('overlay').hidden"), False)

    def test_monochrome_display(self):
        stage = self.stage("mono")
        stage.compile("GLYPHS.PVX", GLYPH_SHOW)
        keys = ["30 x", "40 x"]
        headless = stage.headless(["GLYPHS"], keys, mode=7)
        browser, _ = self.play_in_page(stage, "GLYPHS.PVX", ["GLYPHS.PVX"], keys, mode=7)
        self.assertSameRun(headless, browser)

    # ---- the canvas ----

    def screen_shot(self):
        """The canvas as shown at one CSS pixel a pixel, 640 x 400 pixels of 0xRRGGBB."""
        self.page.evaluate("(() => { const f = document.getElementById('screen-frame'); f.style.position = 'fixed';"
                           " f.style.left = '0px'; f.style.top = '0px'; f.style.zIndex = 10; f.style.margin = '0px';"
                           " const s = document.getElementById('screen'); s.style.width = '640px';"
                           " s.style.height = '400px'; return true; })()")
        width, height, rows = png_pixels(self.page.screenshot((0, 0, 640, 400)))
        self.assertEqual((width, height), (640, 400))
        return rows

    def cell(self, rows, row, col):
        return [rows[row * 16 + y][col * 8:col * 8 + 8] for y in range(16)]

    def cell_states(self, cells, seconds):
        """The distinct pictures each (row, col) cell of the canvas shows, sampled in the page
        every 10 ms until each has shown two or `seconds` have gone: for each cell a list of
        8 x 16 pixel blocks of 0xRRGGBB."""
        script = """new Promise(resolve => {
            const context = document.getElementById('screen').getContext('2d');
            const cells = %s;
            const seen = cells.map(() => new Map());
            const end = performance.now() + %d;
            (function look() {
                cells.forEach(([row, col], i) => {
                    const d = context.getImageData(col * 8, row * 16, 8, 16).data;
                    const block = [];
                    for (let y = 0; y < 16; y++) {
                        const line = [];
                        for (let x = 0; x < 8; x++) {
                            const p = (y * 8 + x) * 4;
                            line.push(d[p] << 16 | d[p + 1] << 8 | d[p + 2]);
                        }
                        block.push(line);
                    }
                    seen[i].set(JSON.stringify(block), block);
                });
                if (performance.now() < end && seen.some(m => m.size < 2)) setTimeout(look, 10);
                else resolve(seen.map(m => [...m.values()]));
            })();
        })""" % (devtools.json.dumps([list(c) for c in cells]), int(seconds * 1000))
        return self.page.evaluate(script)

    def expected_cell(self, point, fg, bg):
        glyph = self.glyphs[point]
        return [[fg if glyph[y] & (0x80 >> x) else bg for x in range(8)] for y in range(16)]

    def test_glyphs_colours_blink_and_cursor_on_the_canvas(self):
        stage = self.stage("glyphs")
        stage.compile("GLYPHS.PVX", GLYPH_SHOW)
        spec = [{"name": "GLYPHS.PVX", "url": stage.url + "GLYPHS.PVX"}]
        self.page.evaluate("morvix.playUrls('GLYPHS.PVX', %s, {keys: '', mode: 3}).then(() => true)"
                           % devtools.json.dumps(spec))
        self.page.wait_for("morvix.current().draws.frames >= 1", limit=10)
        rows = self.screen_shot()
        self.assertEqual(self.cell(rows, 0, 0), self.expected_cell(ord("A"), COLOURS[0xE], COLOURS[0x1]))
        self.assertEqual(self.cell(rows, 0, 1), self.expected_cell(0x2554, COLOURS[0xF], COLOURS[0x2]))
        self.assertEqual(self.cell(rows, 0, 2), self.expected_cell(0x263A, COLOURS[0xE], COLOURS[0x4]))
        # A blank in 07h is all black.
        self.assertEqual(self.cell(rows, 10, 40), [[0] * 8] * 16)
        # The block cursor at row 3, column 10 is the cell in its foreground (light grey),
        # in one phase of its blink; the blinking word shows in one phase only. Both are
        # watched in the page itself, so that no phase is missed between screenshots.
        shown_b = self.expected_cell(ord("B"), COLOURS[0xF], COLOURS[0x0])
        cursor_states, blink_states = self.cell_states([(3, 10), (0, 4)], seconds=5)
        self.assertEqual(sorted(cursor_states), sorted([[[0xAAAAAA] * 8] * 16, [[0] * 8] * 16]),
                         "the cursor did not blink")
        self.assertEqual(sorted(blink_states), sorted([shown_b, [[0] * 8] * 16]),
                         "the blinking word did not blink")
        self.page.evaluate("morvix.current().press({named: true, key: 'Esc'}) || true")
        self.page.wait_for("morvix.current().exitCode !== null", limit=10)

    # ---- real keys and the buttons ----

    def test_key_events_and_buttons_reach_the_show(self):
        self.page.go(self.server.url("/"))
        self.page.evaluate("morvix.ready.then(() => true)")
        self.page.wait_for("morvix.current() && morvix.current().tones.length >= 6", limit=10)

        # PgDn and PgUp as the keyboard gives them: the show moves, the page does not scroll.
        before = self.screen_shot()
        self.page.key("PageDown", "PageDown", key_code=34)
        self.page.wait_for("morvix.current().draws.frames >= 2", limit=5)
        after = self.screen_shot()
        self.assertNotEqual(before, after)
        self.assertEqual(self.page.evaluate("window.scrollY"), 0)
        self.page.key("PageUp", "PageUp", key_code=33)
        deadline = time.monotonic() + 5
        while self.screen_shot() != before and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertEqual(self.screen_shot(), before)
        # F1 shows the keys of the show; a letter leaves it again.
        self.page.key("F1", "F1", key_code=112)
        deadline = time.monotonic() + 5
        while self.screen_shot() == before and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertNotEqual(self.screen_shot(), before)
        self.page.key("x", "KeyX", text="x", key_code=88)
        time.sleep(0.4)
        # The Ctrl-Break button ends the show (its handling in the player: the end).
        self.page.evaluate("document.querySelector('button[data-key=\"Break\"]').click() || true")
        self.page.wait_for("morvix.current().exitCode !== null", limit=10)
        self.assertEqual(self.page.evaluate("morvix.current().exitCode"), 0)

    def test_alt_button_plays_the_macro(self):
        self.page.evaluate("morvix.playUrls('DEMO.PVX', [{name: 'DEMO.PVX', url: 'DEMO.PVX'}], {record: true})"
                           ".then(() => true)")
        # The first slide's chime of three notes plays before it takes keys.
        self.page.wait_for("morvix.current().tones.length >= 6", limit=10)
        # Slide 9 is the type-in line; Alt-1 types its macro there.
        self.page.key("End", "End", key_code=35)
        time.sleep(0.3)
        self.page.key("PageUp", "PageUp", key_code=33)
        time.sleep(0.3)
        self.page.evaluate("document.querySelector('button[data-key=\"Alt-1\"]').click() || true")
        self.page.wait_for("morvix.current().recordText().includes('Hello, this line was typed by a macro.')",
                           limit=10)
        self.page.evaluate("morvix.current().press({named: true, key: 'Esc'}) || true")

    # ---- ?show= and the file button ----

    def chain_and_end(self):
        """MAIN_SHOW on the screen: F2 as the keyboard gives it chains to _FILE_1.PVX, whose
        end on a key plays its note 40 (divisor 51608 >> 3)."""
        main = self.screen_shot()
        self.page.key("F2", "F2", key_code=113)
        deadline = time.monotonic() + 5
        while self.screen_shot() == main and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertNotEqual(self.screen_shot(), main)
        self.page.key("x", "KeyX", text="x", key_code=88)
        self.page.wait_for("morvix.current().exitCode !== null", limit=10)
        divisors = self.page.evaluate("morvix.current().tones.filter((t) => t.on).map((t) => t.divisor)")
        self.assertIn(51608 >> 3, divisors)

    def answers(self, prefix=""):
        """The server's answers since the last call, (path, status), of paths beginning
        with `prefix`."""
        out = [(path, code) for path, code in self.server.responses if path.startswith(prefix)]
        self.server.responses.clear()
        return out

    def status_line(self):
        return self.page.evaluate("document.getElementById('status').textContent")

    def test_a_plain_load_asks_for_no_file_it_does_not_need(self):
        self.answers()
        self.page.go(self.server.url("/"))
        self.page.evaluate("morvix.ready.then(() => true)")
        self.page.wait_for("morvix.current() && morvix.current().draws.frames >= 1", limit=10)
        time.sleep(0.5)
        answers = self.answers()
        self.assertEqual([a for a in answers if a[1] >= 400], [])
        self.assertEqual(sorted(set(path for path, _ in answers)),
                         ["/", "/DEMO.PVX", "/font.bin", "/morvix.js", "/morvix.wasm", "/page.css", "/page.js",
                          "/player.js"])
        self.assertEqual(self.status_line(), "Playing DEMO.PVX.")

    def test_show_of_the_site_with_its_chained_files(self):
        stage = self.stage("site")
        stage.compile("MAIN.PVX", MAIN_SHOW)
        stage.compile("_FILE_1.PVX", CHAINED_SHOW)
        self.answers()
        self.page.go(self.server.url("/?show=" + stage.url + "MAIN.PVX"))
        self.page.evaluate("morvix.ready.then(() => true)")
        self.page.wait_for("morvix.current() && morvix.current().draws.frames >= 1", limit=10)
        # The show it chains to is asked for when the player opens it, not before.
        self.assertEqual(self.answers(stage.url), [(stage.url + "MAIN.PVX", 200)])
        self.assertEqual(self.page.evaluate("morvix.page.files.map((f) => f.name)"), ["MAIN.PVX"])
        self.assertEqual(self.status_line(), "Playing MAIN.PVX.")
        self.chain_and_end()
        self.assertEqual(self.answers(stage.url), [(stage.url + "_FILE_1.PVX", 200)])
        self.assertEqual(self.page.evaluate("document.getElementById('overlay-text').textContent"),
                         "The show has ended.")
        self.assertEqual(self.status_line(), "MAIN.PVX has ended.")
        # Played again, the page has it already.
        self.page.evaluate("document.getElementById('overlay-again').click() || true")
        self.page.wait_for("morvix.current().exitCode === null && morvix.current().draws.frames >= 1", limit=10)
        self.assertEqual(self.status_line(), "Playing MAIN.PVX (with 1 more files on drive C:).")
        self.chain_and_end()
        self.assertEqual([a for a in self.answers() if a[1] >= 400], [])

    def test_a_chained_show_the_site_lacks_is_asked_for_once(self):
        stage = self.stage("site-lone")
        stage.compile("MAIN.PVX", MAIN_SHOW)
        self.answers()
        self.page.go(self.server.url("/?show=" + stage.url + "MAIN.PVX"))
        self.page.evaluate("morvix.ready.then(() => true)")
        for _ in range(2):
            self.page.wait_for("morvix.current() && morvix.current().exitCode === null && "
                               "morvix.current().draws.frames >= 1", limit=10)
            main = self.screen_shot()
            self.page.key("F2", "F2", key_code=113)
            deadline = time.monotonic() + 5
            while self.screen_shot() == main and time.monotonic() < deadline:
                time.sleep(0.1)
            # The player's own notice of a file not found, as in a terminal.
            self.assertNotEqual(self.screen_shot(), main)
            self.page.key(" ", "Space", text=" ", key_code=32)
            self.page.wait_for("morvix.current().exitCode !== null", limit=10)
            self.page.evaluate("document.getElementById('overlay-again').click() || true")
        self.assertEqual(self.answers(stage.url), [(stage.url + "MAIN.PVX", 200), (stage.url + "_FILE_1.PVX", 404)])

    def test_show_of_the_site_with_its_macro_file(self):
        stage = self.stage("site-macros")
        stage.compile("MAIN.PVX", MAIN_SHOW)
        stage.compile("_FILE_1.PVX", CHAINED_SHOW)
        stage.compile("_ALT_A_Z.QM1", MACROS, "compile-macros")
        for address in ("MAIN.PVX&options=-macros", "MAIN.PVX&files=_ALT_A_Z.QM1"):
            with self.subTest(address=address):
                self.answers()
                self.page.go(self.server.url("/?show=" + stage.url + address))
                self.page.evaluate("morvix.ready.then(() => true)")
                self.page.wait_for("morvix.current() && morvix.current().draws.frames >= 1", limit=10)
                main = self.screen_shot()
                self.page.evaluate("document.querySelector('button[data-key=\"Alt-A\"]').click() || true")
                deadline = time.monotonic() + 5
                while self.screen_shot() == main and time.monotonic() < deadline:
                    time.sleep(0.1)
                self.page.key("x", "KeyX", text="x", key_code=88)
                self.page.wait_for("morvix.current().exitCode !== null", limit=10)
                self.assertEqual(sorted(self.answers(stage.url)),
                                 [(stage.url + n, 200) for n in ("MAIN.PVX", "_ALT_A_Z.QM1", "_FILE_1.PVX")])

    def test_a_show_that_ends_with_an_error_says_so_on_the_status_line(self):
        stage = self.stage("status")
        stage.file("NOTES.PVX", b"This is a text file, not a show.\r\n" * 20)
        self.page.go(self.server.url("/?show=" + stage.url + "NOTES.PVX"))
        self.page.evaluate("morvix.ready.then(() => true)")
        self.page.wait_for("morvix.current() && morvix.current().draws.frames >= 1", limit=10)
        self.page.key("Enter", "Enter", text="\r", key_code=13)
        self.page.wait_for("morvix.current().exitCode !== null", limit=10)
        code = self.page.evaluate("morvix.current().exitCode")
        expected = "NOTES.PVX has ended." if code == 0 else "NOTES.PVX stopped with exit code %d." % code
        self.assertEqual(self.status_line(), expected)

    # ---- the screen's size ----

    def test_the_screen_scales_to_the_window_in_whole_steps(self):
        # (window width, height, device pixels a CSS pixel): the canvas's CSS size. The
        # window's width counts less its scroll bar, if it shows one.
        cases = [
            ((1000, 900, 1), (640, 480)),
            ((1320, 1024, 1), (1280, 960)),
            ((1920, 1080, 1), (1280, 960)),  # the height allows two steps
            ((2000, 1500, 1), (1920, 1440)),
            ((1320, 700, 1), (640, 480)),
            ((1000, 900, 2), (960, 720)),  # three steps of 640 x 480 device pixels
            ((1010, 900, 1.5), (853.3333, 640)),  # two steps
        ]
        # (Headless chromium tells a page of new device pixels only with a new size.)
        self.page.go(self.server.url("/"))
        self.page.evaluate("morvix.ready.then(() => true)")
        try:
            for (width, height, ratio), expected in cases:
                with self.subTest(window=(width, height, ratio)):
                    self.page.window(width, height, ratio)
                    deadline = time.monotonic() + 5
                    while True:
                        got = self.page.evaluate(
                            "(() => { const r = document.getElementById('screen').getBoundingClientRect();"
                            " return [r.width, r.height, r.left, r.right]; })()")
                        if abs(got[0] - expected[0]) < 0.05 or time.monotonic() > deadline:
                            break
                        time.sleep(0.05)
                    self.assertAlmostEqual(got[0], expected[0], delta=0.05)  # layout rounds to 1/64 pixel
                    self.assertAlmostEqual(got[1], expected[1], delta=0.05)
                    self.assertGreaterEqual(got[2], 0)
                    self.assertLessEqual(got[3], width)
            # Two steps, crisp: every pixel of a cell is one of the palette's colours, each
            # of the screen's pixels two wide.
            self.page.window(1320, 1024, 1)
            self.page.wait_for("document.getElementById('screen').getBoundingClientRect().width === 1280")
            self.page.evaluate("window.scrollTo(0, 0) || true")
            rect = self.page.evaluate("(() => { const r = document.getElementById('screen').getBoundingClientRect();"
                                      " return [r.left, r.top]; })()")
            shot_width, shot_height, rows = png_pixels(self.page.screenshot((rect[0], rect[1], 320, 240)))
            colours = set(COLOURS)
            self.assertEqual([hex(p) for row in rows for p in row if p not in colours][:5], [])
            self.assertTrue(all(row[x] == row[x + 1] for row in rows for x in range(0, shot_width, 2)))
        finally:
            self.page.send("Emulation.clearDeviceMetricsOverride")

    def test_files_opened_with_the_button(self):
        stage = self.stage("open")
        stage.file("notes.txt", b"Not a show.\r\n")
        stage.compile("MAIN.PVX", MAIN_SHOW)
        stage.compile("_FILE_1.PVX", CHAINED_SHOW)
        self.page.go(self.server.url("/"))
        self.page.evaluate("morvix.ready.then(() => true)")
        self.page.set_files("#file-input", [os.path.join(stage.dir, "notes.txt")])
        status = self.page.wait_for("(() => { const s = document.getElementById('status');"
                                    " return s.classList.contains('error') && s.textContent; })()", limit=10)
        self.assertIn("No show among notes.txt", status)
        # A show with the show it chains to: the first by name plays, the other can be chosen.
        self.page.set_files("#file-input", [os.path.join(stage.dir, n) for n in ("_FILE_1.PVX", "MAIN.PVX")])
        self.page.wait_for("morvix.page.showName === 'MAIN.PVX' && morvix.current().draws.frames >= 1", limit=10)
        choice = self.page.evaluate("(() => { const s = document.getElementById('show-choice');"
                                    " return {hidden: s.hidden, names: Array.from(s.options).map((o) => o.value)}; })()")
        self.assertEqual(choice, {"hidden": False, "names": ["MAIN.PVX", "_FILE_1.PVX"]})
        self.chain_and_end()

    def test_show_of_another_site_is_refused(self):
        self.page.go(self.server.url("/?show=http://192.0.2.1/SHOW.PVX"))
        self.page.evaluate("morvix.ready.then(() => true)")
        status = self.page.evaluate("document.getElementById('status').textContent")
        self.assertIn("Only shows of this site", status)
        self.assertIsNone(self.page.evaluate("morvix.current()"))


if __name__ == "__main__":
    h.main()
