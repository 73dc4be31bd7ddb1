// The browser machine's text screen as pixels: 80 x 25 cells of 8 x 16
// pixels, 640 x 400 in all, drawn from screen memory with the font, the
// display's colours, blink and the cursor.
//
// Mode 3 is the colour display: attribute bits 0-3 the foreground of the
// sixteen colours, bits 4-6 the background, bit 7 blink (the character
// shows in its foreground in one phase of the blink and not at all in the
// other).  Mode 7 is the monochrome display: foreground 1 underlined, bit 3
// bright, 70h reverse, 00h, 08h, 80h and 88h invisible, everything else
// normal, bit 7 blink.  The cursor, unless hidden (bit 5 of its start
// line), is a block when its shape covers most of the cell and an
// underline otherwise, in the foreground of its cell, and blinks.
//
// Drawing is incremental: each render draws only the cells whose character
// or attribute changed, the cells whose blink phase changed and the cells the
// cursor left or reached, and says which rectangle of pixels changed.
#pragma once

#include <cstdint>

#include "pc/browser_font.h"

constexpr int BROWSER_COLUMNS = 80;
constexpr int BROWSER_ROWS = 25;
constexpr unsigned BROWSER_SCREEN_BYTES = BROWSER_COLUMNS * BROWSER_ROWS * 2;
constexpr int BROWSER_WIDTH = BROWSER_COLUMNS * GLYPH_WIDTH;  // 640
constexpr int BROWSER_HEIGHT = BROWSER_ROWS * GLYPH_HEIGHT;   // 400

// The display's phases of blink, from the page's clock: a field every
// 1/59.92 s as on the colour adapter; the cursor changes every 8 fields,
// blinking characters every 16.
constexpr double FIELDS_PER_SECOND = 59.92;
constexpr unsigned CURSOR_FIELDS = 8;
constexpr unsigned BLINK_FIELDS = 16;

struct BrowserCursorLook {
    bool shown;  // on the screen and not hidden
    int row, col;
    bool block;
    bool operator==(const BrowserCursorLook& o) const {
        return shown == o.shown && (!shown || (row == o.row && col == o.col && block == o.block));
    }
};

struct BrowserScreen {
    const BrowserFont* font = nullptr;
    int mode = 3;
    uint8_t memory[BROWSER_SCREEN_BYTES];  // what the program stored
    int cursor_row = 0, cursor_col = 0;
    uint8_t cursor_start = 6, cursor_end = 7;

    // What the pixels show.
    uint8_t drawn[BROWSER_SCREEN_BYTES];
    bool drawn_valid = false;  // false: the next render draws every cell
    bool drawn_blink_on = true;
    bool drawn_cursor_on = true;
    BrowserCursorLook drawn_cursor{false, 0, 0, false};
    uint8_t pixels[BROWSER_WIDTH * BROWSER_HEIGHT * 4];  // RGBA
};

struct BrowserRect {
    int x, y, width, height;  // width 0: nothing changed
    bool content;             // some cell's character or attribute changed (not only blink or cursor)
};

// A screen fresh from a mode set: blanks in attribute 07h, the cursor at
// 0,0 in the mode's default shape.
void browser_screen_reset(BrowserScreen* s, const BrowserFont* font, int mode);

// Draws what changed, with blinking characters shown when `blink_on` and
// the cursor when `cursor_on`.  Gives the rectangle of pixels that changed.
BrowserRect browser_screen_render(BrowserScreen* s, bool blink_on, bool cursor_on);

// True when what the screen shows changes with the phases of blink: a
// blinking character or a cursor is on it.
bool browser_screen_blinks(const BrowserScreen* s);

// The pixel at (x, y) as 0xRRGGBB (for tests).
uint32_t browser_screen_pixel(const BrowserScreen* s, int x, int y);
