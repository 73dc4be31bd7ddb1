/*
 * Turns an open show file into a show in memory. load_show checks the signature, empties the pool
 * and what refers to it, then reads the sections strictly in file order; no offsets are used, so a
 * part skipped or read out of turn would shift all that follows. Link and flag words from the file
 * only say that more data comes, and are replaced by cell handles as the parts are read.
 * References are resolved once slides and settings are in, then the first slide is chosen and
 * unpacked. A read that fails passes its code straight up to load_show.
 */
#include "show_loader.h"

#include <cstring>

#include "packed_plane.h"
#include "show_records.h"

namespace {

// Both creators below test for this many free cells first, so their two or three cell_alloc calls
// need no check of their own.
constexpr int MIN_FREE_CELLS = 10;
constexpr int SHOW_MACRO_SLOTS = 10;

// Reads a chain into the word at `at` of a cell when that word is nonzero.
FileError read_flagged_chain(const LoadTarget& t, CellHandle cell, int at) {
    // The stored word is a flag here, not a handle: zero means that the file holds no chain for
    // it, so nothing may be consumed.
    if (get_le16(cell_data(t.pool, cell) + at) == 0) return FileError::ok;
    CellHandle chain = 0;
    FileError code = read_chain(t.file, t.pool, &chain);
    // Written on failure as well: read_chain gives 0 then, so the stored flag cannot pass for a
    // handle.
    put_le16(cell_data(t.pool, cell) + at, chain);
    return code;
}

FileError read_flagged_record(const LoadTarget& t, CellHandle cell, int at) {
    if (get_le16(cell_data(t.pool, cell) + at) == 0) return FileError::ok;
    CellHandle record = 0;
    FileError code = read_record(t.file, t.pool, &record);
    put_le16(cell_data(t.pool, cell) + at, record);
    return code;
}

FileError read_word(ShowFile* file, uint16_t* out) {
    uint8_t b[2];
    FileError code = read_bytes(file, b, 2);
    *out = code == FileError::ok ? get_le16(b) : 0;
    return code;
}

// Each slide record is followed in the file by its own parts, so a slide is finished before the
// next record is read. The stored link ends the loop, not slide_count, which serves
// resolve_slide_ref as a bound.
FileError read_slides(const LoadTarget& t) {
    ShowData* show = t.show;
    FileError code = read_word(t.file, &show->slide_count);
    if (code != FileError::ok) return code;
    CellHandle previous = 0;
    for (;;) {
        CellHandle slide = 0;
        code = read_record(t.file, t.pool, &slide);
        if (slide == 0) return code;
        if (previous == 0)
            show->first_slide = slide;
        else
            set_cell_link(t.pool, previous, slide);
        if (code != FileError::ok) return code;
        // In the file the link only says that another slide follows.
        bool more = cell_link(t.pool, slide) != 0;
        // The stored link is no handle, so it is cleared. The next round sets the real one, and
        // the last slide keeps 0, where slide_after finds the end.
        set_cell_link(t.pool, slide, 0);
        show->slide_table.push_back(slide);
        if ((code = read_flagged_record(t, slide, SLIDE_AUTHORING)) != FileError::ok) return code;
        // This is the order of the chains in the file; changing it would hand one plane's or
        // list's bytes to another.
        for (int word : {SLIDE_CHARACTERS, SLIDE_ATTRIBUTES, SLIDE_ITEMS, SLIDE_ACTIONS})
            if ((code = read_flagged_chain(t, slide, word)) != FileError::ok) return code;
        if (!more) return FileError::ok;
        previous = slide;
    }
}

FileError read_settings(const LoadTarget& t) {
    ShowData* show = t.show;
    uint16_t first_copy;
    // Read only to move past it; the number used comes from SETTINGS_CURRENT below.
    FileError code = read_word(t.file, &first_copy);
    if (code != FileError::ok) return code;
    uint8_t* s = show->settings;
    if ((code = read_bytes(t.file, s, SETTINGS_BYTES)) != FileError::ok) return code;
    show->current_number = get_le16(s + SETTINGS_CURRENT);
    show->idle_seconds = get_le16(s + SETTINGS_IDLE);
    show->draw_items = get_le16(s + SETTINGS_DRAW_ITEMS);
    show->fill_char = s[SETTINGS_FILL_CHAR];
    show->fill_attribute = s[SETTINGS_FILL_ATTRIBUTE];
    show->footer_attribute = s[SETTINGS_FOOTER_ATTRIBUTE];
    show->box_attribute = s[SETTINGS_BOX_ATTRIBUTE];
    // The line holds 80 characters; a longer stored length is not a line.
    uint16_t length = get_le16(s + SETTINGS_TYPEIN_LENGTH);
    show->typein_length = length > TYPEIN_CHARS ? TYPEIN_CHARS : length;

    if ((code = read_bytes(t.file, show->authoring_columns, sizeof show->authoring_columns)) != FileError::ok)
        return code;
    if ((code = read_bytes(t.file, show->authoring_rows, sizeof show->authoring_rows)) != FileError::ok) return code;
    if ((code = read_bytes(t.file, show->authoring_name, sizeof show->authoring_name)) != FileError::ok) return code;
    if ((code = read_bytes(t.file, show->authoring_bytes, sizeof show->authoring_bytes)) != FileError::ok) return code;
    if ((code = read_bytes(t.file, show->typein_text, sizeof show->typein_text)) != FileError::ok) return code;
    // The read above fills the whole array, this byte included, so the terminator has to be set
    // afterwards.
    show->typein_text[TYPEIN_CHARS] = 0;

    uint16_t flag;
    if ((code = read_word(t.file, &flag)) != FileError::ok) return code;
    show->global_actions = 0;
    if (flag != 0) return read_chain(t.file, t.pool, &show->global_actions);
    return FileError::ok;
}

// Rewrites the first word of each record in the chain. Values 0 to 4 have meanings of their own
// and stay; larger ones become a slide's handle, or 0 where no slide matches, which go_to_target
// treats as the end of the show.
void resolve_list(const LoadTarget& t, CellHandle chain) {
    for (CellHandle c = chain; c != 0; c = cell_link(t.pool, c)) {
        uint8_t* record = cell_data(t.pool, c);
        uint16_t value = get_le16(record);
        if (value > 4) put_le16(record, resolve_slide_ref(t.show, value));
    }
}

// Needs the finished slide_table, because a reference may name a later slide, and global_actions
// from the settings. It may run only once per load: a second run would take handles above 4 for
// references.
void resolve_references(const LoadTarget& t) {
    for (CellHandle slide : t.show->slide_table) {
        const uint8_t* record = cell_data(t.pool, slide);
        resolve_list(t, get_le16(record + SLIDE_ITEMS));
        resolve_list(t, get_le16(record + SLIDE_ACTIONS));
    }
    resolve_list(t, t.show->global_actions);
}

void choose_first_slide(const LoadTarget& t) {
    ShowData* show = t.show;
    uint16_t n = show->current_number;
    // The stored number is 1-based: 3 picks slide_table[2], while 0 or a number past the table
    // leads to the first slide.
    show->current_slide = (n >= 1 && n <= show->slide_table.size()) ? show->slide_table[n - 1] : 0;
    if (show->current_slide == 0) {
        // A number that names no slide: the show starts on its first.
        show->current_slide = show->first_slide;
        show->current_number = 1;
    }
}

// These sections have to be consumed whether or not their contents are needed, because the macro
// slot images follow directly after them.
FileError read_authoring_sections(const LoadTarget& t) {
    ShowData* show = t.show;
    uint16_t count;
    FileError code = read_word(t.file, &count);
    if (code != FileError::ok) return code;
    show->authoring_attributes = 0;
    if (count != 0 && (code = read_chain(t.file, t.pool, &show->authoring_attributes)) != FileError::ok) return code;

    if ((code = read_word(t.file, &show->authoring_flag_a)) != FileError::ok) return code;
    if (show->authoring_flag_a != 0 && (code = read_chain(t.file, t.pool, &show->authoring_chain_a)) != FileError::ok)
        return code;
    if ((code = read_word(t.file, &show->authoring_flag_b)) != FileError::ok) return code;
    // The chain after flag word B is there when flag word A is set (not B):
    // that is the layout of show files.
    if (show->authoring_flag_a != 0 && (code = read_chain(t.file, t.pool, &show->authoring_chain_b)) != FileError::ok)
        return code;
    if ((code = read_word(t.file, &show->authoring_flag_c)) != FileError::ok) return code;
    if (show->authoring_flag_c != 0) {
        CellHandle previous = 0;
        for (;;) {
            CellHandle record = 0;
            code = read_record(t.file, t.pool, &record);
            if (record == 0) return code;
            if (previous == 0)
                show->authoring_records = record;
            else
                set_cell_link(t.pool, previous, record);
            if (code != FileError::ok) return code;
            bool more = cell_link(t.pool, record) != 0;
            set_cell_link(t.pool, record, 0);
            if ((code = read_flagged_chain(t, record, 10)) != FileError::ok) return code;
            if ((code = read_flagged_chain(t, record, 12)) != FileError::ok) return code;
            if (!more) break;
            previous = record;
        }
    }
    uint8_t words[4];
    if ((code = read_bytes(t.file, words, 4)) != FileError::ok) return code;
    show->authoring_words[0] = get_le16(words);
    show->authoring_words[1] = get_le16(words + 2);
    return FileError::ok;
}

// Reads the parts of one slot whose image was just read; on failure the
// slot and those after it that were not reached are emptied, so that no
// slot keeps a stored value where a handle belongs.
FileError read_slot_parts(const LoadTarget& t, int first, int count) {
    for (int i = first; i < first + count; ++i) {
        MacroSlot& slot = t.macros->slots[i];
        FileError code = FileError::ok;
        // A nonzero stored description or steps value only says that the part follows; the read
        // replaces it with the handle.
        if (slot.description != 0) code = read_record(t.file, t.pool, &slot.description);
        slot.last_cell = 0;
        if (code == FileError::ok && slot.steps != 0) {
            code = read_chain(t.file, t.pool, &slot.steps);
            if (code == FileError::ok) slot.last_cell = macro_last_cell(t.pool, slot.steps, slot.length);
        }
        if (code != FileError::ok) {
            // With first 0 and count 10, a failure at slot 3 empties slots 3 to 9; slots 0 to 2
            // are complete and stay.
            for (int j = i; j < first + count; ++j) t.macros->slots[j] = MacroSlot{MACRO_IDLE, 0, 0, 0, 0, 0, 0, 0};
            return code;
        }
    }
    return FileError::ok;
}

}  // namespace

// The file holds the images of all slots first and their parts after them, hence the two steps.
// `count` must not exceed MACRO_SLOTS, the size of the local buffer. If the images cannot be read
// whole, no slot is changed.
FileError read_macro_slots(const LoadTarget& t, int first, int count) {
    uint8_t images[MACRO_SLOTS * MACRO_SLOT_BYTES];
    FileError code = read_bytes(t.file, images, static_cast<uint32_t>(count) * MACRO_SLOT_BYTES);
    if (code != FileError::ok) return code;
    for (int i = 0; i < count; ++i) macro_slot_from_bytes(&t.macros->slots[first + i], images + i * MACRO_SLOT_BYTES);
    return read_slot_parts(t, first, count);
}

LoadTarget player_load_target() { return LoadTarget{&player_file(), &player_pool(), &show_data(), &macro_table()}; }

namespace {

FileError read_show_body(const LoadTarget& t) {
    FileError code;
    if ((code = read_slides(t)) != FileError::ok) return code;
    if ((code = read_settings(t)) != FileError::ok) return code;
    resolve_references(t);
    choose_first_slide(t);
    unpack_current_slide(t.pool, t.show);
    if ((code = read_authoring_sections(t)) != FileError::ok) return code;
    // Macros are stopped before new images overwrite their slots.
    stop_all_macros(t.macros);
    return read_macro_slots(t, 0, SHOW_MACRO_SLOTS);
}

}  // namespace

FileError load_show(const LoadTarget& t) {
    uint8_t signature[6];
    FileError code = read_bytes(t.file, signature, sizeof signature);
    if (code != FileError::ok) return code;
    // Tested before anything is cleared, so a file of the wrong type leaves the show in memory as
    // it was.
    if (std::memcmp(signature, "Type ", 5) != 0 || (signature[5] != 'D' && signature[5] != 'd'))
        return FileError::bad_type;

    // The reset makes handles into the pool stale, so the macro slots, the show's handles and the
    // slide table are emptied with it, before any cell is taken again.
    pool_reset(t.pool);
    empty_referring_slots(t.macros);
    ShowData* show = t.show;
    show->first_slide = 0;
    show->current_slide = 0;
    show->global_actions = 0;
    show->slide_table.clear();
    show->authoring_attributes = show->authoring_chain_a = show->authoring_chain_b = show->authoring_records = 0;
    std::memset(&show->slide_screen, 0, sizeof show->slide_screen);

    code = read_show_body(t);
    if (code != FileError::ok) {
        // A show read in part is never shown: no current slide, nothing to draw.
        show->current_slide = 0;
        std::memset(&show->slide_screen, 0, sizeof show->slide_screen);
    }
    return code;
}

// Value 6 is position 0, the first slide; with three slides 8 gives the third, while 5 and 9 give
// 0. The position is tested against the stored count and against the slides really read, since the
// two may differ.
CellHandle resolve_slide_ref(const ShowData* show, uint16_t value) {
    if (value < SLIDE_REF_BASE) return 0;
    uint32_t position = value - SLIDE_REF_BASE;
    if (position >= show->slide_count || position >= show->slide_table.size()) return 0;
    return show->slide_table[position];
}

void unpack_current_slide(CellPool* pool, ShowData* show) {
    std::memset(&show->slide_screen, 0, sizeof show->slide_screen);
    if (show->current_slide == 0) return;
    const uint8_t* slide = cell_data(pool, show->current_slide);
    unpack_plane(pool, get_le16(slide + SLIDE_CHARACTERS), character_plane(&show->slide_screen), 0, 0, 80, 25);
    unpack_plane(pool, get_le16(slide + SLIDE_ATTRIBUTES), attribute_plane(&show->slide_screen), 0, 0, 80, 25);
}

bool create_initial_slide_list(CellPool* pool, ShowData* show) {
    if (pool->free_cells < MIN_FREE_CELLS) return false;
    CellHandle slide = cell_alloc(pool);
    CellHandle properties = cell_alloc(pool);
    uint8_t* p = cell_data(pool, properties);
    std::memset(p, 0, CELL_BYTES);  // cursor hidden, no items after it
    uint8_t* s = cell_data(pool, slide);
    std::memset(s, 0, CELL_BYTES);
    put_le16(s + SLIDE_NUMBER, 1);
    put_le16(s + SLIDE_ITEMS, properties);
    // With the flag set and no records, show_handler finds no match and the entry timer does
    // nothing, so the slide stays. Without the flag it would move on to a next slide that does not
    // exist, and the show would end at once.
    put_le16(s + SLIDE_FLAGS, SLIDE_HAS_ACTIONS);  // own list, empty; timer 0
    show->first_slide = slide;
    show->current_slide = slide;
    show->slide_count = 1;
    show->current_number = 1;
    show->slide_table.assign(1, slide);
    return true;
}

bool create_initial_attributes(CellPool* pool, ShowData* show) {
    if (pool->free_cells < MIN_FREE_CELLS) return false;
    struct Named {
        const char* name;
        uint8_t attribute;
    };
    const Named named[3] = {{"Inverse     ", 0x70}, {"Normal      ", 0x07}, {"Default     ", 0x00}};
    CellHandle previous = 0;
    for (const Named& n : named) {
        CellHandle cell = cell_alloc(pool);
        uint8_t* d = cell_data(pool, cell);
        std::memset(d, 0, CELL_BYTES);
        // Each name is padded to exactly 12 characters; its terminator is not copied, and byte 12
        // stays 0 before the attribute in byte 13.
        std::memcpy(d, n.name, 12);
        d[13] = n.attribute;
        if (previous == 0)
            show->authoring_attributes = cell;
        else
            set_cell_link(pool, previous, cell);
        previous = cell;
    }
    return true;
}
