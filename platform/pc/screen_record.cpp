// The record's frames.
#include "pc/screen_record.h"

#include "platform/cp437.h"

namespace {

constexpr unsigned COLUMNS = 80;
constexpr unsigned ROWS = 25;

}  // namespace

std::string screen_record_frame(uint32_t tick, const uint8_t* screen) {
    std::string text = "F " + std::to_string(tick) + "\n";
    // Room for both halves at once: a glyph is counted as up to 3 bytes of UTF-8, so 25 x 241 + 25
    // x 161 = 10,050 bytes after the heading.
    text.reserve(text.size() + ROWS * (COLUMNS * 3 + 1) + ROWS * (COLUMNS * 2 + 1));
    for (unsigned r = 0; r < ROWS; ++r) {
        for (unsigned c = 0; c < COLUMNS; ++c) {
            char glyph[4];
            size_t n = cp437_utf8(screen[2 * (r * COLUMNS + c)], glyph);
            text.append(glyph, n);
        }
        text += '\n';
    }
    static const char HEX[] = "0123456789ABCDEF";
    for (unsigned r = 0; r < ROWS; ++r) {
        for (unsigned c = 0; c < COLUMNS; ++c) {
            // The attribute is the odd byte of the cell; with the high digit first, 1Eh becomes
            // "1E".
            uint8_t a = screen[2 * (r * COLUMNS + c) + 1];
            text += HEX[a >> 4];
            text += HEX[a & 15];
        }
        text += '\n';
    }
    return text;
}
