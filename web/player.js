// The player on the page: MORVIX compiled to WebAssembly (morvix.js and
// morvix.wasm), and the page's side of its machine: the clock, the keys, the
// canvas, the speaker, the console and the record.
//
// The module is compiled once; each show the page opens runs in a fresh
// instance (MorvixRun), so nothing of one run reaches the next.  While the
// program waits it is suspended inside sleepUntil, and the page runs; an
// input or the time it waits for resumes it.  Stopping a run (another show
// opened) silences it and never resumes it.
"use strict";

const MORVIX_WIDTH = 640;
const MORVIX_HEIGHT = 400;
const PIT_HZ = 1193182;
// What drive C: holds, all files together, in clusters of 512 bytes (as
// MEMORY_DRIVE_BYTES of platform/drives/memory_drive.h).
const DRIVE_BYTES = 8 * 1024 * 1024;
const TONES_KEPT = 10000;
const TICK_MS = 65536 * 1000 / PIT_HZ;

// The speaker: one square wave through Web Audio, which browsers start only
// after a gesture of the user (enable() is called from one).
class MorvixSpeaker {
    constructor() {
        this.context = null;
        this.gain = null;
        this.oscillator = null;
        this.muted = false;
        this.frequency = 0;
        this.sounding = false;
    }

    get enabled() { return this.context !== null && this.context.state === "running"; }

    enable() {
        if (!this.context) {
            const Context = window.AudioContext || window.webkitAudioContext;
            if (!Context)
                return Promise.resolve(false);
            this.context = new Context();
            this.gain = this.context.createGain();
            this.gain.gain.value = this.muted ? 0 : 0.12;
            this.gain.connect(this.context.destination);
        }
        return this.context.resume().then(() => this.enabled, () => false);
    }

    setMuted(muted) {
        this.muted = muted;
        if (this.gain)
            this.gain.gain.value = muted ? 0 : 0.12;
    }

    tone(on, divisor) {
        this.sounding = on;
        this.frequency = PIT_HZ / (divisor === 0 ? 65536 : divisor);
        if (!this.context)
            return;
        if (on) {
            if (!this.oscillator) {
                this.oscillator = this.context.createOscillator();
                this.oscillator.type = "square";
                this.oscillator.connect(this.gain);
                this.oscillator.frequency.value = this.frequency;
                this.oscillator.start();
            } else {
                this.oscillator.frequency.value = this.frequency;
            }
        } else if (this.oscillator) {
            this.oscillator.stop();
            this.oscillator.disconnect();
            this.oscillator = null;
        }
    }

    silence() { this.tone(false, 0); }
}

// Code page 437 for the console's bytes: the printable ASCII characters as
// they are, line ends kept, the bell dropped, anything else a middle dot.
function consoleText(bytes) {
    let text = "";
    for (const b of bytes) {
        if (b === 10 || (b >= 32 && b < 127))
            text += String.fromCharCode(b);
        else if (b !== 13 && b !== 7)
            text += "\u00b7";
    }
    return text;
}

// The DOS time stamp of a JavaScript time (milliseconds), in local time,
// within 1980-2107.
function dosTimeStamp(ms) {
    const d = new Date(ms);
    let year = d.getFullYear();
    if (!(year >= 1980))
        return {time: 0, date: (0 << 9) | (1 << 5) | 1};
    if (year > 2107)
        return {time: (23 << 11) | (59 << 5) | 29, date: (127 << 9) | (12 << 5) | 31};
    return {
        time: (d.getHours() << 11) | (d.getMinutes() << 5) | (d.getSeconds() >> 1),
        date: ((year - 1980) << 9) | ((d.getMonth() + 1) << 5) | d.getDate(),
    };
}

// One run of the program: what its machine asks of the page (the functions
// browser_page_web.cpp calls) and what the page asks of the run.
class MorvixRun {
    constructor(player, options) {
        this.player = player;
        this.canvas = options.canvas;
        this.context2d = this.canvas.getContext("2d");
        this.onConsole = options.onConsole || (() => {});
        this.onEnd = options.onEnd || (() => {});
        this.fetcher = options.fetchFile || (() => Promise.resolve(null));
        this.fetched = null;  // the file fetchFile found, until takeFile
        this.recording = !!options.record;
        this.recordParts = [];
        this.inputs = [];
        this.wake = null;
        this.timer = 0;
        this.stopped = false;
        this.exitCode = null;
        this.tones = [];  // {on, divisor, at}: every change of the speaker
        // Every draw of the canvas, and those that showed what the program
        // stored (frames), with the time they took.
        this.draws = {count: 0, frames: 0, frameAt: [], frameMs: [], renderMs: [], maxMs: 0};
        this.readyAt = 0;  // when the program first waited: it takes keys from then on
        this.startedAt = performance.now();
        this.module = null;
    }

    // ---- what the machine asks ----

    now() { return performance.now(); }

    sleepUntil(ms) {
        if (!this.readyAt)
            this.readyAt = performance.now();
        if (this.flushConsole)
            this.flushConsole();
        return new Promise((resolve) => {
            if (this.stopped)
                return;  // a stopped run is never resumed
            this.wake = () => {
                clearTimeout(this.timer);
                this.timer = 0;
                this.wake = null;
                resolve();
            };
            if (this.inputs.length > 0) {
                this.wake();
                return;
            }
            if (Number.isFinite(ms))
                this.timer = setTimeout(() => this.wake && this.wake(), Math.max(0, ms - performance.now()));
        });
    }

    nextInput() { return this.inputs.length > 0 ? this.inputs.shift() : null; }

    // A file the program opens that drive C: does not hold, by its DOS name:
    // its size (its bytes kept for takeFile), or -1 when the page has none.
    // The program waits suspended meanwhile.
    async fetchFile(name) {
        if (this.flushConsole)
            this.flushConsole();
        const file = this.stopped ? null : await this.fetcher(name);
        if (this.stopped)
            return new Promise(() => {});  // a stopped run is never resumed
        this.fetched = file && file.bytes.length <= DRIVE_BYTES ? file : null;
        return this.fetched ? this.fetched.bytes.length : -1;
    }

    takeFile(heap, pointer, size, stampPointer) {
        const file = this.fetched;
        this.fetched = null;
        heap.set(file.bytes.subarray(0, size), pointer);
        const stamp = dosTimeStamp(file.lastModified || Date.now());
        const out = new Int32Array(heap.buffer, stampPointer, 2);
        out[0] = stamp.time;
        out[1] = stamp.date;
    }

    draw(heap, pointer, x, y, width, height, content, renderMs) {
        if (this.stopped)
            return;
        const start = performance.now();
        const pixels = new Uint8ClampedArray(heap.buffer, pointer, MORVIX_WIDTH * MORVIX_HEIGHT * 4);
        this.context2d.putImageData(new ImageData(pixels, MORVIX_WIDTH, MORVIX_HEIGHT), 0, 0, x, y, width, height);
        const ms = renderMs + performance.now() - start;
        const d = this.draws;
        d.count++;
        d.maxMs = Math.max(d.maxMs, ms);
        if (content) {
            d.frames++;
            if (d.frameMs.length < 1000) {
                d.frameAt.push(start);
                d.frameMs.push(ms);
                d.renderMs.push(renderMs);
            }
        }
    }

    tone(on, divisor) {
        if (this.stopped)
            return;
        if (this.tones.length < TONES_KEPT)
            this.tones.push({on, divisor, at: performance.now()});
        this.player.speaker.tone(on, divisor);
    }

    record(text) { this.recordParts.push(text); }

    ended(code) {
        this.exitCode = code;
        this.player.speaker.silence();
        this.onEnd(code);
    }

    // ---- what the page asks ----

    // A key event of the screen, or a key by name (an on-screen button).
    press(input) {
        if (this.stopped || this.exitCode !== null)
            return;
        this.inputs.push(input);
        if (this.wake)
            this.wake();
    }

    stop() {
        this.stopped = true;
        if (this.wake) {
            clearTimeout(this.timer);
            this.wake = null;
        }
        this.player.speaker.silence();
    }

    recordText() { return this.recordParts.join(""); }

    // ---- starting ----

    // files: [{name, bytes (Uint8Array), lastModified}]; argsOf gives the
    // program's arguments from the files' DOS names (null for a file drive
    // C: had no room for).  Gives those names.
    async start(files, argsOf, settings) {
        const player = this.player;
        const consoleBytes = [];
        const flushConsole = () => {
            if (consoleBytes.length > 0)
                this.onConsole(consoleText(consoleBytes.splice(0)));
        };
        const out = (b) => {
            if (b === null || b === undefined)
                return;
            consoleBytes.push(b & 0xff);
            if (b === 10)
                flushConsole();
        };
        const M = await createMorvix({
            instantiateWasm: (imports, receive) => {
                WebAssembly.instantiate(player.wasm, imports).then((instance) => receive(instance));
                return {};
            },
            stdin: () => null,
            stdout: out,
            stderr: out,
            morvixPage: this,
        });
        this.module = M;
        const allocate = (size) => {
            const p = M._malloc(Math.max(1, size));
            if (!p)
                throw new Error("the player's memory is full");
            return p;
        };
        const heapString = (text) => {
            const size = M.lengthBytesUTF8(text) + 1;
            const p = allocate(size);
            M.stringToUTF8(text, p, size);
            return p;
        };
        const fontPointer = allocate(player.font.length);
        M.HEAPU8.set(player.font, fontPointer);
        const missing = M._browser_set_font(fontPointer, player.font.length);
        M._free(fontPointer);
        if (missing < 0)
            throw new Error("font.bin is no font file");
        const dosNames = [];
        for (const file of files) {
            const stamp = dosTimeStamp(file.lastModified || Date.now());
            if (file.bytes.length > DRIVE_BYTES) {
                dosNames.push(null);  // larger than the drive: never copied in
                continue;
            }
            const namePointer = heapString(file.name);
            const bytesPointer = allocate(file.bytes.length);
            M.HEAPU8.set(file.bytes, bytesPointer);
            const outPointer = allocate(13);
            const r = M._browser_add_file(namePointer, bytesPointer, file.bytes.length, stamp.time, stamp.date,
                                          outPointer);
            dosNames.push(r === 0 ? M.UTF8ToString(outPointer) : null);
            M._free(namePointer);
            M._free(bytesPointer);
            M._free(outPointer);
        }
        M._browser_set_display(settings.mode === 7 ? 7 : 3);
        M._browser_set_record(this.recording ? 1 : 0);
        if (settings.keys) {
            const p = heapString(settings.keys);
            M._browser_set_keys(p);
            M._free(p);
        }
        // Console output comes out line by line; what is left of a line is
        // sent when the program waits and when it ends.
        const end = this.onEnd;
        this.onEnd = (code) => {
            flushConsole();
            end(code);
        };
        this.flushConsole = flushConsole;
        const args = argsOf(dosNames);
        this.startedAt = performance.now();
        setTimeout(() => {
            try {
                M.callMain(args);
            } catch (e) {
                if (!(e && e.name === "ExitStatus"))
                    throw e;
            }
        }, 0);
        return dosNames;
    }
}

// The compiled player and the font, loaded once for the page.
class MorvixPlayer {
    constructor() {
        this.speaker = new MorvixSpeaker();
        this.wasm = null;
        this.font = null;
    }

    async load(base) {
        const at = (name) => new URL(name, base || document.baseURI).href;
        const [wasm, font] = await Promise.all([
            fetch(at("morvix.wasm")).then((r) => {
                if (!r.ok)
                    throw new Error("morvix.wasm: " + r.status + " " + r.statusText);
                return WebAssembly.compileStreaming ? WebAssembly.compileStreaming(r)
                                                    : r.arrayBuffer().then((b) => WebAssembly.compile(b));
            }),
            fetch(at("font.bin")).then((r) => {
                if (!r.ok)
                    throw new Error("font.bin: " + r.status + " " + r.statusText);
                return r.arrayBuffer();
            }),
        ]);
        this.wasm = wasm;
        this.font = new Uint8Array(font);
    }

    // Starts a run: options {canvas, onConsole, onEnd, record}, files and
    // argsOf as MorvixRun.start takes them, and settings {mode: 3 or 7,
    // keys: a script of keys by tick}.
    async run(options, files, argsOf, settings) {
        const run = new MorvixRun(this, options);
        const names = await run.start(files, argsOf, settings || {});
        return {run, names};
    }
}

// The bytes a set of files takes on drive C:, and whether they fit.
function morvixFilesFit(files) {
    const used = files.reduce((sum, f) => sum + Math.ceil(f.bytes.length / 512) * 512, 0);
    return used <= DRIVE_BYTES;
}

// A program's end comes out of its last wait as Emscripten's ExitStatus:
// the end of the run (MorvixRun.ended has seen it), not an error of the page.
window.addEventListener("unhandledrejection", (event) => {
    if (event.reason && event.reason.name === "ExitStatus")
        event.preventDefault();
});

window.MorvixPlayer = MorvixPlayer;
window.morvixFilesFit = morvixFilesFit;
window.MORVIX_TICK_MS = TICK_MS;
