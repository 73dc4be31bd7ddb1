// The browser screen's font from a font file of glyphs by Unicode character.
#include "pc/browser_font.h"

#include <cstring>
#include <vector>

#include "platform/cp437.h"
#include "platform/little_endian.h"

namespace {

// What a character without a glyph shows: a hollow box.
const uint8_t BOX[GLYPH_HEIGHT] = {0x00, 0x00, 0x7E, 0x42, 0x42, 0x42, 0x42, 0x42,
                                   0x42, 0x42, 0x42, 0x42, 0x7E, 0x00, 0x00, 0x00};

}  // namespace

int browser_font_load(const uint8_t* bytes, size_t size, BrowserFont* font) {
    if (size == 0 || size % FONT_RECORD_BYTES != 0) return -1;
    for (int c = 0; c < 256; c++) {
        std::memcpy(font->rows[c], BOX, GLYPH_HEIGHT);
        font->present[c] = false;
    }
    // The first record of each code point, found in one pass.
    std::vector<int> glyph_of_point(0x10000, -1);
    size_t count = size / FONT_RECORD_BYTES;
    for (size_t i = 0; i < count; i++) {
        uint16_t point = get_le16(bytes + i * FONT_RECORD_BYTES);
        if (glyph_of_point[point] < 0) glyph_of_point[point] = static_cast<int>(i);
    }
    int missing = 0;
    for (int c = 0; c < 256; c++) {
        uint32_t point = cp437_glyph(static_cast<uint8_t>(c));
        int glyph = point < 0x10000 ? glyph_of_point[point] : -1;
        if (glyph < 0) {
            missing++;
            continue;
        }
        std::memcpy(font->rows[c], bytes + static_cast<size_t>(glyph) * FONT_RECORD_BYTES + 2, GLYPH_HEIGHT);
        font->present[c] = true;
    }
    return missing;
}
