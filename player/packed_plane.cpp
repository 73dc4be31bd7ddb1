#include "player/packed_plane.h"

#include "player/screen_buffer.h"

namespace {

// Reads the stream's bytes across the cells of its chain.
struct StreamReader {
    const CellPool* pool;
    const uint8_t* data;  // the current cell's data bytes
    CellHandle cell;
    int index;

    bool next(uint8_t* out) {
        if (index == CELL_DATA_BYTES) {
            cell = cell_link(pool, cell);
            if (cell == 0) return false;
            data = cell_data(pool, cell);
            index = 0;
        }
        *out = data[index++];
        return true;
    }
};

// The window, in source terms: relative position r = c - skip lands on
// screen cell start + r and is inside when (start column + r) stays within
// `width` columns of the window's row.
struct Window {
    uint8_t* plane;
    uint32_t start;
    uint32_t width;
    uint32_t last;  // the last relative position inside the window
};

// Writes `count` cells of `value` from relative position r (already known to
// be at most window.last), clipped to the window.
void write_run(const Window& w, uint32_t r, uint32_t count, uint8_t value) {
    uint32_t end = r + count - 1;
    if (end > w.last) end = w.last;
    while (r <= end) {
        uint32_t column = r % SCREEN_COLUMNS;
        uint32_t row_end = r - column + SCREEN_COLUMNS - 1;  // last position of this row
        if (column < w.width) {
            uint32_t stop = r - column + w.width - 1;
            if (stop > end) stop = end;
            uint8_t* p = w.plane + 2 * (w.start + r);
            for (uint32_t i = r; i <= stop; ++i, p += 2) *p = value;
        }
        r = row_end + 1;
    }
}

}  // namespace

void unpack_plane(const CellPool* pool, CellHandle first, uint8_t* plane, uint16_t skip, uint16_t start,
                  uint16_t width, uint16_t height) {
    if (first == 0 || width == 0 || height == 0 || start >= SCREEN_CELLS) return;
    if (width > SCREEN_COLUMNS) width = SCREEN_COLUMNS;
    uint32_t last = SCREEN_COLUMNS * (height - 1u) + width - 1u;
    // Never past the screen's last cell, whatever the caller asked.
    if (start + last >= SCREEN_CELLS) last = SCREEN_CELLS - 1u - start;
    Window w{plane, start, width, last};

    StreamReader in{pool, cell_data(pool, first), first, 0};
    int64_t r = -static_cast<int64_t>(skip);  // relative position of the next source cell
    uint8_t b;
    while (r <= static_cast<int64_t>(w.last) && in.next(&b)) {
        uint32_t count = 1;
        uint8_t value = b;
        if (b == 0) {
            uint8_t n;
            if (!in.next(&n) || n == 1) return;
            if (n >= 2) {
                if (!in.next(&value)) return;
                count = n;
            }
        }
        if (r + count > 0) {
            // Cut the part of the run that falls before the window's start.
            uint32_t from = r < 0 ? 0 : static_cast<uint32_t>(r);
            uint32_t n = static_cast<uint32_t>(r + count - from);
            if (value != 0) write_run(w, from, n, value);
        }
        r += count;
    }
}
