// The browser machine's boundary to the web page it runs in: the page's
// clock, its input events, its canvas and its sound, as one table of
// functions.  The page's own implementation (browser_page_web.cpp, in the
// build for the web) calls the page's JavaScript; tests put a table of their
// own, so the machine runs natively under test.
//
// The program never runs while the page waits: `sleep_until` is the one
// call that gives the page its turn (a yield to the browser's event loop).
// The page never calls into the program; the machine asks it for what
// happened (`next_input`) each time it looks at its keyboard.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// An input from the page: a key pressed while the screen has the focus, or
// a key that an on-screen button gives.
struct BrowserInput {
    enum class Kind { key_event, named_key } kind;
    // Kind::key_event: the event's `key` (the character, "PageDown", "F1" ...) and
    // `code` (the physical key: "KeyA", "Digit1" ...); Kind::named_key: `key` is a
    // key name of the headless machine's scripts ("Alt-A", "Break").
    std::string key;
    std::string code;
    unsigned modifiers;  // BROWSER_SHIFT | BROWSER_CTRL | BROWSER_ALT | BROWSER_META
};

constexpr unsigned BROWSER_SHIFT = 1, BROWSER_CTRL = 2, BROWSER_ALT = 4, BROWSER_META = 8;

// A draw of the screen's pixels: 640 x 400, RGBA bytes row by row.
struct BrowserDraw {
    const uint8_t* pixels;
    int x, y, width, height;  // the rectangle that changed
    bool content;             // what the program stored changed (else only blink or the cursor)
    double render_ms;         // the time the machine took to draw it into `pixels`
};

struct BrowserPage {
    // The page's clock in milliseconds, never going back.
    double (*now_ms)();
    // Gives the page its turn until its clock reads `ms` (a value past any
    // clock reading, such as infinity, for no time limit), or until an
    // input arrives, whichever comes first.  It may come back early.
    void (*sleep_until)(double ms);
    // The oldest input not yet taken: true and the input, or false.
    bool (*next_input)(BrowserInput* input);
    // Shows the screen's pixels in the rectangle.
    void (*draw)(const BrowserDraw& draw);
    // The speaker: a square wave of 1,193,182 / divisor Hz (divisor 0 is
    // 65,536) while on.
    void (*tone)(bool on, uint16_t divisor);
    // A piece of the run's record (pc/screen_record.h), when the page asked
    // for one.
    void (*record)(const std::string& text);
    // The program has ended with `code`.
    void (*ended)(int code);
};

// What the page chose before the program started.
struct BrowserSettings {
    int mode = 3;         // 3 the colour display, 7 the monochrome one
    bool record = false;  // keep the run's record (BrowserPage::record)
    std::string keys;     // a script of keys by tick (pc/key_script.h), for exact runs
};
