// Reading a show file into the cell pool, and the slide list built from it.
#pragma once

#include <cstdint>

#include "cell_pool.h"
#include "macro_slots.h"
#include "show_data.h"
#include "show_file.h"

// Everything a load works on.
struct LoadTarget {
    ShowFile* file;
    CellPool* pool;
    ShowData* show;
    MacroTable* macros;
};

// The running player's own.
LoadTarget player_load_target();

// Reads the open show file: `ok`, or the file error code at once (after the
// signature check the pool then holds a partly loaded show and no current
// slide).
[[nodiscard]] FileError load_show(const LoadTarget& t);

// Reads `count` slot images from slot `first` on, over what the slots held,
// then each slot's description record and step chain.  On failure the slots
// not completed are emptied.
[[nodiscard]] FileError read_macro_slots(const LoadTarget& t, int first, int count);

// The slide that a stored reference (> 4) names, or 0.
CellHandle resolve_slide_ref(const ShowData* show, uint16_t value);

// Draws the current slide's planes into slide_screen over zero bytes.
void unpack_current_slide(CellPool* pool, ShowData* show);

// The list of one empty slide that the player starts with; 0 when the pool
// has fewer than 10 free cells (no list is made then).
[[nodiscard]] bool create_initial_slide_list(CellPool* pool, ShowData* show);
// The three named attributes of the authoring format; 0 when the pool has
// fewer than 10 free cells.
[[nodiscard]] bool create_initial_attributes(CellPool* pool, ShowData* show);
