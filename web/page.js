// The page: opens the demo show (or the show of ?show=URL) at once, opens
// shows from files, folders and drops, gives the screen the keyboard, and
// holds the buttons for keys a browser keeps to itself.
//
// Address settings:
//   ?show=URL       a show of this site (a .PVX file, or a folder ending in
//                   "/" for its _FILE_0.PVX); a file of that folder the
//                   player opens (a show it chains to, the macro file) is
//                   fetched when it opens it, while it waits
//   &files=A,B      files of that folder to fetch at once (under other
//                   names than the player opens them by, say)
//   &options=...    the player's options, such as "-slow -xlate 7007" or
//                   "-macros" (without it, -macros when the macro file is
//                   among the files)
//   &display=mono   the monochrome display (mode 7)
"use strict";

const MACRO_FILE = "_ALT_A_Z.QM1";
const DEFAULT_SHOW = "_FILE_0.PVX";
// The screen: 640 x 400 pixels on a 4:3 display, shown in whole steps of
// 640 x 480 device pixels.
const SCREEN_STEP_WIDTH = 640;
const SCREEN_STEP_HEIGHT = 480;
const MODIFIER_KEYS = new Set(["Shift", "Control", "Alt", "AltGraph", "Meta", "OS", "CapsLock", "NumLock",
                               "ScrollLock", "Fn", "Hyper", "Super"]);

const page = {
    player: new MorvixPlayer(),
    run: null,
    files: [],       // {name, bytes, lastModified} of the show being played
    showName: "",    // the host name of the show among them
    folder: null,    // the site's folder they came from (a URL), or null
    missing: new Set(),  // the addresses of that folder that have no file
    options: null,   // the player's options from the address, or null
    ready: null,     // resolves when the first run has started
    soundOn: true,
    mono: false,
    generation: 0,   // counts the runs asked for: only the last one asked plays
};

const $ = (id) => document.getElementById(id);

function say(text, isError) {
    const status = $("status");
    status.textContent = text;
    status.classList.toggle("error", !!isError);
}

function saysError() { return $("status").classList.contains("error"); }

function isShowName(name) { return /\.pvx$/i.test(name); }

function upper(name) { return name.toUpperCase(); }

// ---- playing ----

function chooseShow(files) {
    const shows = files.filter((f) => isShowName(f.name)).map((f) => f.name);
    shows.sort((a, b) => (upper(a) < upper(b) ? -1 : upper(a) > upper(b) ? 1 : 0));
    const fallback = shows.find((n) => upper(n) === DEFAULT_SHOW) || shows[0] || "";
    return {shows, chosen: fallback};
}

function fillShowChoice(shows, chosen) {
    const select = $("show-choice");
    select.textContent = "";
    for (const name of shows) {
        const option = document.createElement("option");
        option.value = name;
        option.textContent = name;
        option.selected = name === chosen;
        select.appendChild(option);
    }
    select.hidden = shows.length < 2;
}

function playerArguments(dosNames) {
    const index = page.files.findIndex((f) => f.name === page.showName);
    const dosName = index >= 0 ? dosNames[index] : null;
    const args = dosName ? [dosName.replace(/\.[^.]*$/, "")] : [];
    if (page.options !== null)
        return args.concat(page.options);
    if (page.files.some((f, i) => dosNames[i] === MACRO_FILE))
        args.push("-macros");
    return args;
}

function ended(code) {
    $("overlay-text").textContent =
        code === 0 ? "The show has ended." : "The player stopped with exit code " + code + ".";
    $("overlay").hidden = false;
    // The status line says what is true now; an error said during the run stays.
    if (!saysError())
        say(code === 0 ? page.showName + " has ended." : page.showName + " stopped with exit code " + code + ".");
}

function playingText() {
    const more = page.files.length - 1;
    return "Playing " + page.showName + (more > 0 ? " (with " + more + " more files on drive C:)" : "") + ".";
}

// A file of the show's folder on the site that the player opens and drive C:
// does not hold: fetched once (a missing one is not asked for again), kept
// with the show's files for the next run of them.
async function fetchForRun(folder, files, name) {
    if (!folder)
        return null;
    const url = new URL(name, folder).href;
    if (page.missing.has(url))
        return null;
    const before = {text: $("status").textContent, error: saysError()};
    say("Loading " + name + " ...");
    const file = await fetchFile(url, false).catch(() => null);
    if ($("status").textContent === "Loading " + name + " ...")
        say(before.text, before.error);
    if (!file) {
        page.missing.add(url);
        return null;
    }
    if (morvixFilesFit(files.concat([file])) && files === page.files)
        files.push(file);
    return file;
}

// Plays page.showName from page.files in a fresh run; settings for exact
// runs: {keys, record}.
async function play(settings) {
    settings = settings || {};
    const generation = ++page.generation;
    if (page.run)
        page.run.stop();
    page.run = null;
    $("overlay").hidden = true;
    $("console").textContent = "";
    const canvas = $("screen");
    const context = canvas.getContext("2d");
    context.fillStyle = "#000";
    context.fillRect(0, 0, canvas.width, canvas.height);
    if (page.showName)
        say(playingText());
    const folder = page.folder, files = page.files;
    let started;
    try {
        started = await page.player.run(
            {
                canvas,
                record: !!settings.record,
                onConsole: (text) => { $("console").textContent += text; },
                onEnd: (code) => { if (page.run === started.run) ended(code); },
                fetchFile: (name) => fetchForRun(folder, files, name),
            },
            page.files, playerArguments, {mode: page.mono ? 7 : 3, keys: settings.keys || ""});
    } catch (e) {
        say("The show could not be started: " + e.message, true);
        return null;
    }
    const {run, names} = started;
    if (generation !== page.generation) {
        run.stop();  // another show was asked for meanwhile
        return null;
    }
    page.run = run;
    const refused = page.files.filter((f, i) => names[i] === null).map((f) => f.name);
    if (refused.length > 0)
        say("No room on drive C: for " + refused.join(", ") + " (8 MB in all).", true);
    canvas.focus();
    return run;
}

// Opens a set of files: plays the show among them (asks which when there
// are several), or says why it cannot.  folder: the site's folder they came
// from, where the player's other files are fetched from.
function openFiles(files, preferred, folder) {
    const choice = chooseShow(files);
    const shows = choice.shows;
    const chosen = shows.includes(preferred) ? preferred : choice.chosen;
    if (shows.length === 0) {
        const names = files.map((f) => f.name).join(", ") || "nothing";
        say("No show among " + names + ": a show is a .PVX file.", true);
        return null;
    }
    if (!morvixFilesFit(files)) {
        say("These files hold more than drive C: of the player takes (8 MB in all): open fewer of them.", true);
        return null;
    }
    page.files = files;
    page.showName = chosen;
    page.folder = folder || null;
    page.missing = new Set();
    fillShowChoice(shows, chosen);
    return play();
}

async function fileOf(file) {
    return {name: file.name, bytes: new Uint8Array(await file.arrayBuffer()), lastModified: file.lastModified};
}

// ---- shows from the site (?show=URL) ----

async function fetchFile(url, required) {
    const response = await fetch(url, {credentials: "same-origin"});
    if (!response.ok) {
        if (required)
            throw new Error(url + ": " + response.status + " " + response.statusText);
        return null;
    }
    const modified = Date.parse(response.headers.get("Last-Modified") || "");
    const name = decodeURIComponent(new URL(url).pathname.split("/").pop());
    return {name, bytes: new Uint8Array(await response.arrayBuffer()), lastModified: modified || Date.now()};
}

async function openFromSite(showParam, extraParam) {
    let url;
    try {
        url = new URL(showParam, document.baseURI);
    } catch (e) {
        say("?show= holds no address: " + showParam, true);
        return null;
    }
    if (url.origin !== location.origin) {
        say("Only shows of this site can be opened with ?show= (" + url.origin + " is another site).", true);
        return null;
    }
    const folder = url.pathname.endsWith("/");
    if (folder)
        url = new URL(DEFAULT_SHOW, url);
    const names = (extraParam || "").split(",").map((n) => n.trim()).filter((n) => n);
    say("Loading " + url.pathname + " ...");
    let show;
    try {
        show = await fetchFile(url.href, true);
    } catch (e) {
        say("Cannot load the show: " + e.message, true);
        return null;
    }
    const neighbours = await Promise.all(
        names.filter((n) => upper(n) !== upper(show.name))
            .map((n) => fetchFile(new URL(n, url).href, false).catch(() => null)));
    return openFiles([show].concat(neighbours.filter((f) => f)), show.name, new URL(".", url).href);
}

// ---- files, folders and drops ----

function readEntries(reader) {
    return new Promise((resolve, reject) => reader.readEntries(resolve, reject));
}

// The files of a dropped folder (its own, not those of its subfolders: the
// player reads its current directory only).
async function folderFiles(entry) {
    const out = [];
    const reader = entry.createReader();
    for (let batch = await readEntries(reader); batch.length > 0; batch = await readEntries(reader)) {
        for (const e of batch)
            if (e.isFile)
                out.push(await new Promise((resolve, reject) => e.file(resolve, reject)));
    }
    return out;
}

async function dropped(event) {
    event.preventDefault();
    document.body.classList.remove("dragging");
    const items = event.dataTransfer.items ? Array.from(event.dataTransfer.items) : [];
    const entries = items.map((i) => (i.webkitGetAsEntry ? i.webkitGetAsEntry() : null));
    let files = [];
    if (entries.length > 0 && entries.every((e) => e)) {
        for (const e of entries) {
            if (e.isDirectory)
                files = files.concat(await folderFiles(e));
            else
                files.push(await new Promise((resolve, reject) => e.file(resolve, reject)));
        }
    } else {
        files = Array.from(event.dataTransfer.files);
    }
    openFiles(await Promise.all(files.map(fileOf)));
}

// ---- keys ----

function modifiersOf(e) { return (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0) | (e.metaKey ? 8 : 0); }

function screenKey(e) {
    enableSound();
    if (!page.run)
        return;
    // The browser keeps F11 (full screen), F12 and the Meta (Command) keys.
    if (e.key === "F11" || e.key === "F12" || e.metaKey)
        return;
    e.preventDefault();
    if (MODIFIER_KEYS.has(e.key))
        return;
    page.run.press({key: e.key, code: e.code, modifiers: modifiersOf(e)});
}

function pressNamed(name) {
    enableSound();
    if (page.run)
        page.run.press({named: true, key: name, code: "", modifiers: 0});
    $("screen").focus();
}

const BUTTON_KEYS = ["Break", "Esc", "Enter", "Space", "PgUp", "PgDn", "Home", "End", "Up", "Down", "Left", "Right",
                     "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10"];

function makeKeyButtons() {
    const rows = [
        {into: "key-buttons", names: BUTTON_KEYS},
        {into: "alt-letters", names: "ABCDEFGHIJKLMNOPQRSTUVWXYZ".split("").map((c) => "Alt-" + c)},
        {into: "alt-digits", names: "1234567890".split("").map((c) => "Alt-" + c)},
    ];
    for (const row of rows) {
        const box = $(row.into);
        for (const name of row.names) {
            const button = document.createElement("button");
            button.type = "button";
            button.textContent = name === "Break" ? "Ctrl-Break" : name;
            button.dataset.key = name;
            button.addEventListener("click", () => pressNamed(name));
            box.appendChild(button);
        }
    }
}

// ---- sound, display, full screen ----

// A window moved to a display of other pixels gets no resize: the screen is
// fitted again when the device pixels a CSS pixel change.
function watchPixelRatio() {
    const query = window.matchMedia("(resolution: " + (window.devicePixelRatio || 1) + "dppx)");
    page.pixelQuery = query;  // kept: a query no one holds may be collected with its listener
    query.addEventListener("change", () => {
        fitScreen();
        watchPixelRatio();
    }, {once: true});
}

// The screen as large as the window takes it (its width, the page's margins
// too, and its height; or the whole display, in full screen), in whole steps
// of 640 x 480 device pixels: each of its pixels the same whole number of
// device pixels wide, no smoothing, the 4:3 shape kept.  A window too narrow
// for one step gets the screen at the width of the page's column.
function fitScreen() {
    const frame = $("screen-frame"), canvas = $("screen");
    const column = frame.parentElement.clientWidth;
    const ratio = window.devicePixelRatio || 1;
    const full = document.fullscreenElement === frame;
    const room = full ? {width: window.innerWidth, height: window.innerHeight}
                      : {width: document.documentElement.clientWidth, height: window.innerHeight};
    const steps = Math.floor(Math.min(room.width * ratio / SCREEN_STEP_WIDTH, room.height * ratio / SCREEN_STEP_HEIGHT));
    const width = steps >= 1 ? steps * SCREEN_STEP_WIDTH / ratio : column;
    const height = steps >= 1 ? steps * SCREEN_STEP_HEIGHT / ratio : column * 3 / 4;
    canvas.style.width = width + "px";
    canvas.style.height = height + "px";
    // Centred on the column, over its margins when it is wider.
    frame.style.width = full ? "" : width + "px";
    frame.style.marginLeft = full ? "" : (column - width) / 2 + "px";
}

function showSound() {
    const button = $("sound");
    const waiting = page.soundOn && !page.player.speaker.enabled;
    button.textContent = !page.soundOn ? "Sound: off" : waiting ? "Sound: on (after a key or click)" : "Sound: on";
    button.setAttribute("aria-pressed", page.soundOn ? "true" : "false");
}

// Web Audio starts only from a gesture of the user: each key and click
// tries, until it runs.
function enableSound() {
    if (!page.soundOn || page.player.speaker.enabled)
        return;
    page.player.speaker.enable().then(showSound);
}

function setupControls() {
    $("open-files").addEventListener("click", () => $("file-input").click());
    $("open-folder").addEventListener("click", () => $("folder-input").click());
    for (const id of ["file-input", "folder-input"]) {
        $(id).addEventListener("change", async (e) => {
            const files = Array.from(e.target.files);
            e.target.value = "";
            if (files.length > 0)
                openFiles(await Promise.all(files.map(fileOf)));
        });
    }
    $("show-choice").addEventListener("change", (e) => {
        page.showName = e.target.value;
        play();
    });
    $("restart").addEventListener("click", () => play());
    $("overlay-again").addEventListener("click", () => play());
    $("mono").addEventListener("change", (e) => {
        page.mono = e.target.checked;
        document.body.classList.toggle("mono", page.mono);
        play();
    });
    $("sound").addEventListener("click", () => {
        page.soundOn = !page.soundOn;
        page.player.speaker.setMuted(!page.soundOn);
        if (page.soundOn)
            enableSound();
        showSound();
    });
    window.addEventListener("resize", fitScreen);
    document.addEventListener("fullscreenchange", fitScreen);
    watchPixelRatio();
    fitScreen();
    $("fullscreen").addEventListener("click", () => {
        const frame = $("screen-frame");
        if (document.fullscreenElement)
            document.exitFullscreen();
        else if (frame.requestFullscreen)
            frame.requestFullscreen().then(() => $("screen").focus(), () => say("This browser refused full screen.", true));
    });
    const canvas = $("screen");
    canvas.addEventListener("keydown", screenKey);
    canvas.addEventListener("pointerdown", () => { enableSound(); canvas.focus(); });
    document.addEventListener("pointerdown", enableSound);
    document.addEventListener("dragover", (e) => {
        e.preventDefault();
        document.body.classList.add("dragging");
    });
    document.addEventListener("dragleave", (e) => {
        if (e.target === document.documentElement || e.relatedTarget === null)
            document.body.classList.remove("dragging");
    });
    document.addEventListener("drop", dropped);
    makeKeyButtons();
    showSound();
}

// ---- start ----

async function start() {
    setupControls();
    const params = new URLSearchParams(location.search);
    if (params.has("options"))
        page.options = params.get("options").split(/\s+/).filter((w) => w);
    if (params.get("display") === "mono") {
        page.mono = true;
        $("mono").checked = true;
        document.body.classList.add("mono");
    }
    try {
        await page.player.load();
    } catch (e) {
        say("The player could not be loaded: " + e.message, true);
        throw e;
    }
    if (params.has("show"))
        return openFromSite(params.get("show"), params.get("files"));
    return openFromSite("DEMO.PVX", "");
}

page.ready = start();

// What scripts and tests of the page use: the page's state, and exact runs
// of a show with keys by tick and the record of the run.
window.morvix = {
    page,
    ready: page.ready,
    current: () => page.run,
    // files: [{name, url}] of this site; show: the name among them to play.
    async playUrls(show, files, settings) {
        const loaded = await Promise.all(files.map((f) => fetchFile(new URL(f.url, document.baseURI).href, true)));
        page.files = loaded.map((f, i) => Object.assign(f, {name: files[i].name}));
        page.showName = show;
        page.folder = null;
        if (settings && settings.options !== undefined)
            page.options = settings.options;
        if (settings && settings.mode !== undefined)
            page.mono = settings.mode === 7;
        return play(settings);
    },
};
