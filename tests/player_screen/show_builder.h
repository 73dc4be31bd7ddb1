// Shows built straight into a cell pool, for the screen's tests and its
// benchmark: slides with packed planes and item lists.
#pragma once

#include <cstdint>
#include <vector>

#include "cell_pool.h"
#include "screen_buffer.h"

// The packed stream of one plane (every second byte of `plane` from its
// first), as show files hold it.
std::vector<uint8_t> pack_plane(const uint8_t* plane);
// The bytes in a chain of cells.
CellHandle chain_of(CellPool* pool, const std::vector<uint8_t>& bytes);
// A slide record with the screen's two planes packed; no item list.
CellHandle make_slide(CellPool* pool, const ScreenBuffer& screen);

struct BuiltItem {
    uint16_t kind;  // 2 own screen, 3 type-in, 4 placeholder, or a slide's handle
    int row, col;   // signed bytes
};
// Gives the slide an item list: its SlideProperties (cursor flag, standard
// shape, row, column), then the items.
void give_items(CellPool* pool, CellHandle slide, uint16_t cursor_flag, uint8_t row, uint8_t col,
                const std::vector<BuiltItem>& items);
