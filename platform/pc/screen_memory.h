// Text screen memory as the headless and browser machines keep it: 80 x 25
// cells of a character and an attribute (4000 bytes), with the BIOS's
// character write at the cursor.  Stores and loads are cut at the end of
// the memory; nothing is written outside it.
#pragma once

#include <cstdint>

constexpr int SCREEN_MEMORY_COLUMNS = 80;
constexpr int SCREEN_MEMORY_ROWS = 25;
constexpr unsigned SCREEN_MEMORY_BYTES = SCREEN_MEMORY_COLUMNS * SCREEN_MEMORY_ROWS * 2;

// Blanks in attribute 07h, as a mode set leaves the screen.
void screen_memory_clear(uint8_t* memory);

// Stores `count` bytes at `offset`; false when none fell inside.
[[nodiscard]] bool screen_memory_store(uint8_t* memory, unsigned offset, const uint8_t* bytes, unsigned count);

// Loads `count` bytes from `offset`: zeros past the end.
void screen_memory_load(const uint8_t* memory, unsigned offset, uint8_t* bytes, unsigned count);

// Interrupt 10h function 09h: the character with the attribute `count`
// times from the cursor, up to the end of the screen.  False when the
// cursor is off the screen (nothing written).
[[nodiscard]] bool screen_memory_write_char(uint8_t* memory, int row, int col, uint8_t ch, uint8_t attribute,
                                            unsigned count);
