// Keys as events, and the keys that select macro slots.
#include <gtest/gtest.h>

#include "player/events.h"
#include "player/macro_player.h"

namespace {

TEST(Events, ClassifyKey) {
    struct Case {
        BiosKey key;
        uint16_t type;
        int16_t value;
    } cases[] = {
        {0x1E41, 0, 65},   // 'A'
        {0x1E01, 1, 1},    // Ctrl-A
        {0x0E08, 1, 8},    // Backspace
        {0x0E7F, 1, 133},  // Ctrl-Backspace, the DEL character
        {0x1C0D, 1, 13},   // Enter
        {0x011B, 1, 27},   // Esc
        {0x3920, 0, 32},   // Space
        {0x00E9, 0, 233},  // a character of code page 437 beyond ASCII
        {0x3D00, 2, 61},   // F3
        {0x5600, 2, 86},   // Shift-F3
        {0x6000, 2, 86},   // Ctrl-F3
        {0x6A00, 2, 86},   // Alt-F3
        {0x4400, 2, 68},   // F10
        {0x6700, 2, 93},   // Ctrl-F10
        {0x7100, 2, 93},   // Alt-F10
        {0x5100, 1, 81},   // PgDn
        {0x0F00, 1, 15},   // Shift-Tab
        {0x1E00, 1, 30},   // Alt-A
        {0x7800, 1, 120},  // Alt-1
        {0x8400, 1, 132},  // Ctrl-PgUp
    };
    for (const Case& c : cases) {
        Event e = classify_key(c.key);
        EXPECT_EQ(e.type, c.type) << std::hex << c.key;
        EXPECT_EQ(e.value, c.value) << std::hex << c.key;
    }
}

TEST(Events, MacroKeySlot) {
    struct Case {
        uint16_t type;
        int16_t value;
        int slot;
    } cases[] = {
        {1, 120, 1}, {1, 128, 9},  {1, 129, 0},  {1, 30, 10}, {1, 48, 11}, {1, 44, 35}, {1, 16, 26},
        {1, 50, 22}, {1, 26, -1},  {1, 29, -1},  {1, 39, -1}, {1, 43, -1}, {1, 51, -1}, {1, 119, -1},
        {1, 130, -1}, {1, 15, -1}, {0, 120, -1}, {2, 30, -1}, {3, 120, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(macro_key_slot(c.type, c.value), c.slot) << c.type << " " << c.value;
}

}  // namespace
