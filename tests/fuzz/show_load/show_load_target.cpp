/*
 * Feeds one input to two readers of show files: load_show, which pulls the bytes in pieces through
 * source_read, and read_show, which gets them whole. A show that loads is then walked, so that
 * handles taken from the input are looked up in the pool. One static World serves successive
 * inputs: its pools are set up once, its show and macros reset before each load.
 */
#include "show_load_target.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "packed_plane.h"
#include "show_loader.h"
#include "show_records.h"
#include "show_file_io.h"

namespace {

struct Source {
    const uint8_t* data;
    size_t size;
    size_t at;
    uint16_t chunk;
};

DosError source_read(void* context, uint8_t* buffer, uint16_t count, uint16_t* done) {
    auto* s = static_cast<Source*>(context);
    // At the end of the data this is 0 with an ok result; at never passes size, so the subtraction
    // cannot wrap.
    size_t n = std::min<size_t>({count, s->chunk, s->size - s->at});
    if (n) std::memcpy(buffer, s->data + s->at, n);
    s->at += n;
    *done = static_cast<uint16_t>(n);
    return DosError::ok;
}

struct World {
    CellPool big, small;
    ShowData show;
    MacroTable macros;
    ShowFile file;
    World() {
        pool_setup(&big, 1024);
        pool_setup(&small, 2);
    }
};

World& world() {
    static World w;
    return w;
}

// Draws every slide's planes through a window, and follows every list, as
// the screen and the show handler would.
void walk(CellPool* pool, ShowData* show) {
    ScreenBuffer screen;
    int slides = 0;
    // The cap ends the walk if the links form a loop.
    for (CellHandle slide = show->first_slide; slide && slides < 5000; slide = cell_link(pool, slide), ++slides) {
        const uint8_t* r = cell_data(pool, slide);
        unpack_plane(pool, get_le16(r + SLIDE_CHARACTERS), character_plane(&screen), 83, 5, 70, 20);
        unpack_plane(pool, get_le16(r + SLIDE_ATTRIBUTES), attribute_plane(&screen), 0, 0, 80, 25);
        for (int list : {SLIDE_ITEMS, SLIDE_ACTIONS})
            for (CellHandle c = get_le16(r + list); c; c = cell_link(pool, c)) {
                uint16_t first = get_le16(cell_data(pool, c));
                if (first > 4) (void)cell_data(pool, first);
            }
    }
    for (int i = 0; i < MACRO_SLOTS; ++i) {
        uint8_t type, value;
        MacroSlot slot = world().macros.slots[i];
        for (uint16_t k = 0; k < std::min<uint16_t>(slot.length, 64); ++k)
            macro_step_event(pool, &slot, k, &type, &value);
    }
}

}  // namespace

void load_one_show(const uint8_t* data, size_t size) {
    // The first byte must exist, or size - 1 below would wrap.
    if (size == 0) return;
    World& w = world();
    // The first byte chooses the pool and the refill size.
    CellPool* pool = (data[0] & 1) ? &w.small : &w.big;
    // A first byte of 5 gives the small pool and pieces of 1 + 5 = 6 bytes; 2 gives the big pool
    // and 4000.
    Source source{data + 1, size - 1, 0, static_cast<uint16_t>(data[0] & 2 ? 4000 : 1 + data[0] % 97)};
    show_data_reset(&w.show);
    macro_table_reset(&w.macros);
    open_source(&w.file, source_read, &source);
    if (load_show(LoadTarget{&w.file, pool, &w.show, &w.macros}) == FileError::ok) walk(pool, &w.show);

    // The dumper reads the same bytes.
    ShowModel model;
    // Runs even when load_show refused the bytes.
    std::string error;
    (void)read_show(Bytes(data + 1, data + size), &model, &error);
}
