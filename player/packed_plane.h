// Packed screen planes: one plane (characters or attributes) of a screen,
// run-length encoded into the data bytes of a chain of cells.
//
//   b (1-255)      one cell with the value b
//   00h 00h        one transparent cell
//   00h 01h        end of the stream
//   00h n v, n>=2  n cells of the value v (transparent when v is 0)
#pragma once

#include <cstdint>

#include "cell_pool.h"

// Draws the plane that starts at `first` into `plane` (cell 0 of the
// character or the attribute plane of a ScreenBuffer: every second byte is
// one screen cell) through a window.  Source cell c lands on screen cell
// start + (c - skip); cells before `skip` are dropped, and of each screen row
// from `start` on only the first `width` cells are written.  Decoding stops at
// the end marker, at the end of the chain, or past the window's last cell
// start + 80 * (height - 1) + width - 1.  Nothing outside the window (nor
// outside the 80 x 25 screen) is ever written.
void unpack_plane(const CellPool* pool, CellHandle first, uint8_t* plane, uint16_t skip, uint16_t start, uint16_t width,
                  uint16_t height);
