/*
 * Builds slide records, packed planes and item lists directly in a cell pool. A screen's
 * characters and attributes are run-length packed apart, and each stream is cut into a chain of
 * linked cells whose first handle goes into the slide's record. An item list is added to an
 * existing slide in a second step, with the properties cell at its head.
 */
#include "show_builder.h"

#include <algorithm>
#include <cstring>

#include "show_records.h"

std::vector<uint8_t> pack_plane(const uint8_t* plane) {
    auto at = [plane](int i) { return plane[2 * i]; };
    std::vector<uint8_t> out;
    for (int i = 0; i < SCREEN_CELLS;) {
        int n = 1;
        while (i + n < SCREEN_CELLS && at(i + n) == at(i) && n < 255) ++n;
        // A run costs three bytes, so shorter ones are written cell by cell. 2000 equal cells
        // become seven runs of 255 and one of 215, 26 bytes with the end mark.
        if (n >= 3) {
            out.insert(out.end(), {0, static_cast<uint8_t>(n), at(i)});
            i += n;
        } else {
            if (at(i) == 0)
                out.insert(out.end(), {0, 0});
            else
                out.push_back(at(i));
            ++i;
        }
    }
    // The end mark cannot be taken for a run, whose count is at least 3, nor for a single zero,
    // written 0, 0.
    out.insert(out.end(), {0, 1});
    return out;
}

CellHandle chain_of(CellPool* pool, const std::vector<uint8_t>& bytes) {
    CellHandle first = 0, prev = 0;
    for (size_t at = 0; at < bytes.size(); at += CELL_DATA_BYTES) {
        CellHandle h = cell_alloc(pool);
        uint8_t* d = cell_data(pool, h);
        // The last piece may not fill its cell; clearing first leaves the rest zero.
        std::memset(d, 0, CELL_BYTES);
        std::memcpy(d, bytes.data() + at, std::min<size_t>(CELL_DATA_BYTES, bytes.size() - at));
        if (prev)
            set_cell_link(pool, prev, h);
        else
            first = h;
        prev = h;
    }
    return first;
}

CellHandle make_slide(CellPool* pool, const ScreenBuffer& screen) {
    CellHandle slide = cell_alloc(pool);
    std::memset(cell_data(pool, slide), 0, CELL_BYTES);
    CellHandle c = chain_of(pool, pack_plane(screen.bytes));
    CellHandle a = chain_of(pool, pack_plane(screen.bytes + 1));
    uint8_t* record = cell_data(pool, slide);
    put_le16(record + SLIDE_CHARACTERS, c);
    put_le16(record + SLIDE_ATTRIBUTES, a);
    return slide;
}

void give_items(CellPool* pool, CellHandle slide, uint16_t cursor_flag, uint8_t row, uint8_t col,
                const std::vector<BuiltItem>& items) {
    CellHandle props = cell_alloc(pool);
    uint8_t* p = cell_data(pool, props);
    std::memset(p, 0, CELL_BYTES);
    put_le16(p + PROPERTIES_CURSOR, cursor_flag);
    p[PROPERTIES_STANDARD] = 1;
    p[PROPERTIES_ROW] = row;
    p[PROPERTIES_COLUMN] = col;
    CellHandle prev = props;
    for (const BuiltItem& item : items) {
        CellHandle h = cell_alloc(pool);
        uint8_t* d = cell_data(pool, h);
        std::memset(d, 0, CELL_BYTES);
        put_le16(d + ITEM_KIND, item.kind);
        // A negative row or column keeps its low byte, so -3 is stored as 253.
        d[ITEM_ROW] = static_cast<uint8_t>(item.row);
        d[ITEM_COLUMN] = static_cast<uint8_t>(item.col);
        set_cell_link(pool, prev, h);
        prev = h;
    }
    put_le16(cell_data(pool, slide) + SLIDE_ITEMS, props);
}
