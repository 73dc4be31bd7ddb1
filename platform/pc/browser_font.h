// The browser screen's font: 8 x 16 glyphs for the 256 characters of code
// page 437, made from a font file of glyphs by Unicode character.
//
// The font file (web/tools/font_file.py makes it at build time from a
// console font) is a list of records of 18 bytes: the glyph's Unicode code
// point (16 bits, little-endian), then its 16 rows of 8 pixels, the top row
// first and the leftmost pixel in the high bit.  Each byte of code page 437
// takes the glyph of its character (platform/cp437.h); 00h takes the blank.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int GLYPH_WIDTH = 8;
constexpr int GLYPH_HEIGHT = 16;
constexpr size_t FONT_RECORD_BYTES = 2 + GLYPH_HEIGHT;

struct BrowserFont {
    uint8_t rows[256][GLYPH_HEIGHT];
    bool present[256];  // false: the file had no glyph for it (the glyph is a box)
};

// Reads a font file.  Gives the number of code page 437 characters the file
// had no glyph for (those show as a box), or -1 when `bytes` is no font
// file (empty, or not whole records).
[[nodiscard]] int browser_font_load(const uint8_t* bytes, size_t size, BrowserFont* font);
