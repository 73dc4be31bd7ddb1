// The browser machine's text screen as pixels.
#include "pc/browser_screen.h"

#include <cstring>

#include "pc/screen_memory.h"

namespace {

// The colour adapter's sixteen colours, 0xRRGGBB (colour 6 is brown).
const uint32_t COLOURS[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                              0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
// The monochrome display: normal, bright and dark.
constexpr uint32_t MONO_NORMAL = 0xAAAAAA, MONO_BRIGHT = 0xFFFFFF, MONO_DARK = 0x000000;
// The row of the monochrome display's underline, and the rows an underline
// cursor covers.
constexpr int UNDERLINE_ROW = GLYPH_HEIGHT - 2;
constexpr int CURSOR_UNDERLINE_FIRST = GLYPH_HEIGHT - 2;

struct CellLook {
    uint32_t fg, bg;
    bool glyph_shown;
    bool underline;
};

// Works out a cell's two colours and whether its character shows. In mode 3 bit 7 is blink, so the
// background has only three bits: 87h gives AAAAAA on black, and with `blink_on` false only the
// black is drawn.
CellLook look_of(int mode, uint8_t a, bool blink_on) {
    bool blinked_out = (a & 0x80) && !blink_on;
    if (mode != 7) return CellLook{COLOURS[a & 0x0F], COLOURS[(a >> 4) & 0x07], !blinked_out, false};
    // The mask drops the bright and blink bits, so 08h, 80h and 88h compare as 00h, and 78h, F0h
    // and F8h as 70h.
    uint8_t colours = a & 0x77;
    if (colours == 0x00) return CellLook{MONO_DARK, MONO_DARK, false, false};
    if (colours == 0x70) return CellLook{MONO_DARK, MONO_NORMAL, !blinked_out, false};
    return CellLook{(a & 0x08) ? MONO_BRIGHT : MONO_NORMAL, MONO_DARK, !blinked_out,
                    !blinked_out && (a & 0x07) == 0x01};
}

// A colour as the 4 bytes of its pixel (red, green, blue, opaque), read as one
// word of the machine's byte order.
uint32_t pixel_word(uint32_t rgb) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                              static_cast<uint8_t>(rgb), 0xFF};
    uint32_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

BrowserCursorLook cursor_look(const BrowserScreen* s, bool cursor_on) {
    bool on_screen = !(s->cursor_start & 0x20) && s->cursor_row >= 0 && s->cursor_row < BROWSER_ROWS &&
                     s->cursor_col >= 0 && s->cursor_col < BROWSER_COLUMNS;
    int height = s->mode == 7 ? 14 : 8;
    int covered = (s->cursor_end & 0x1F) - (s->cursor_start & 0x1F) + 1;
    return BrowserCursorLook{on_screen && cursor_on, s->cursor_row, s->cursor_col, covered * 2 > height};
}

// Repaints every pixel of one cell and then notes its character and attribute in `drawn`, which
// the next render compares with `memory`. The row and column must lie on the grid, since nothing
// here checks them.
void draw_cell(BrowserScreen* s, int row, int col, bool blink_on, const BrowserCursorLook& cursor) {
    unsigned i = static_cast<unsigned>(row * BROWSER_COLUMNS + col) * 2;
    uint8_t ch = s->memory[i], a = s->memory[i + 1];
    CellLook look = look_of(s->mode, a, blink_on);
    const uint8_t* glyph = s->font->rows[ch];
    bool has_cursor = cursor.shown && cursor.row == row && cursor.col == col;
    int cursor_first = cursor.block ? 0 : CURSOR_UNDERLINE_FIRST;
    const uint32_t fg = pixel_word(look.fg), bg = pixel_word(look.bg);
    // The cell's top left pixel, 4 bytes a pixel: row 1, column 2 starts at pixel 1 * 16 * 640 + 2
    // * 8 = 10256, byte 41024.
    uint8_t* at =
        s->pixels +
        (static_cast<size_t>(row) * GLYPH_HEIGHT * BROWSER_WIDTH + static_cast<size_t>(col) * GLYPH_WIDTH) * 4;
    for (int y = 0; y < GLYPH_HEIGHT; y++, at += BROWSER_WIDTH * 4) {
        uint8_t bits = look.glyph_shown ? glyph[y] : 0;
        if (look.underline && y == UNDERLINE_ROW) bits = 0xFF;
        // Comes after the blink has emptied `bits`, so the cursor still shows over a character
        // that is blinked out.
        if (has_cursor && y >= cursor_first) bits = 0xFF;
        uint32_t line[GLYPH_WIDTH];
        // Bit 7 of a font row is the leftmost pixel.
        for (int x = 0; x < GLYPH_WIDTH; x++) line[x] = (bits & (0x80 >> x)) ? fg : bg;
        std::memcpy(at, line, sizeof line);
    }
    s->drawn[i] = ch;
    s->drawn[i + 1] = a;
}

}  // namespace

void browser_screen_reset(BrowserScreen* s, const BrowserFont* font, int mode) {
    s->font = font;
    s->mode = mode;
    screen_memory_clear(s->memory);
    s->cursor_row = s->cursor_col = 0;
    s->cursor_start = mode == 7 ? 11 : 6;
    s->cursor_end = mode == 7 ? 12 : 7;
    // With `drawn` equal to `memory`, the full redraw that follows reports `content` only if the
    // program stores something different before it.
    std::memcpy(s->drawn, s->memory, BROWSER_SCREEN_BYTES);
    s->drawn_valid = false;
}

BrowserRect browser_screen_render(BrowserScreen* s, bool blink_on, bool cursor_on) {
    bool full = !s->drawn_valid;
    bool blink_changed = blink_on != s->drawn_blink_on;
    BrowserCursorLook cursor = cursor_look(s, cursor_on);
    bool cursor_changed = !(cursor == s->drawn_cursor);
    // A reference, not a copy: the old cursor has to be compared with every cell before
    // `drawn_cursor` is overwritten after the loop.
    const BrowserCursorLook& old = s->drawn_cursor;
    // The bounds start inside out, so the first cell drawn sets all four, and `bottom` still at -1
    // means that none was drawn.
    int top = BROWSER_ROWS, bottom = -1, left = BROWSER_COLUMNS, right = -1;
    bool content = false;
    for (int row = 0; row < BROWSER_ROWS; row++) {
        for (int col = 0; col < BROWSER_COLUMNS; col++) {
            unsigned i = static_cast<unsigned>(row * BROWSER_COLUMNS + col) * 2;
            bool stored = s->drawn[i] != s->memory[i] || s->drawn[i + 1] != s->memory[i + 1];
            content = content || stored;
            // A cursor that moves repaints two cells, the one it left and the one it reached;
            // `old.shown` and `cursor.shown` keep a hidden cursor from repainting any.
            bool changed = full || stored || (blink_changed && (s->memory[i + 1] & 0x80)) ||
                           (cursor_changed && ((old.shown && old.row == row && old.col == col) ||
                                               (cursor.shown && cursor.row == row && cursor.col == col)));
            if (!changed) continue;
            draw_cell(s, row, col, blink_on, cursor);
            if (row < top) top = row;
            bottom = row;
            if (col < left) left = col;
            if (col > right) right = col;
        }
    }
    s->drawn_valid = true;
    s->drawn_blink_on = blink_on;
    s->drawn_cursor = cursor;
    if (bottom < 0) return BrowserRect{0, 0, 0, 0, false};
    // The rectangle bounds all cells drawn and may take in unchanged ones: cells (2,3) and (4,10)
    // give x 24, y 32, width 64, height 48.
    return BrowserRect{left * GLYPH_WIDTH, top * GLYPH_HEIGHT, (right - left + 1) * GLYPH_WIDTH,
                       (bottom - top + 1) * GLYPH_HEIGHT, content};
}

bool browser_screen_blinks(const BrowserScreen* s) {
    // Asks with the cursor in its shown phase, so the answer does not depend on the present phase.
    if (cursor_look(s, true).shown) return true;
    for (unsigned i = 1; i < BROWSER_SCREEN_BYTES; i += 2)
        if (s->memory[i] & 0x80) return true;
    return false;
}

uint32_t browser_screen_pixel(const BrowserScreen* s, int x, int y) {
    const uint8_t* at = s->pixels + (static_cast<size_t>(y) * BROWSER_WIDTH + static_cast<size_t>(x)) * 4;
    return static_cast<uint32_t>(at[0]) << 16 | static_cast<uint32_t>(at[1]) << 8 | at[2];
}
