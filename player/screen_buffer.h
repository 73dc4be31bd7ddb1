// An 80 x 25 text screen in the layout of text-mode screen memory: each cell
// a character byte followed by an attribute byte, row by row.
#pragma once

#include <cstdint>

constexpr int SCREEN_COLUMNS = 80;
constexpr int SCREEN_ROWS = 25;
constexpr int SCREEN_CELLS = SCREEN_COLUMNS * SCREEN_ROWS;  // 2000
constexpr int SCREEN_BYTES = SCREEN_CELLS * 2;              // 4000

struct ScreenBuffer {
    uint8_t bytes[SCREEN_BYTES];
};

// The two planes of a screen: characters at even offsets, attributes at odd.
inline uint8_t* character_plane(ScreenBuffer* screen) { return screen->bytes; }
inline uint8_t* attribute_plane(ScreenBuffer* screen) { return screen->bytes + 1; }
