/*
 * Sets the show held in PlayerState to the empty one a run starts with, overwriting cell handles
 * without freeing their chains, so the cells of a loaded show would stay taken in the pool.
 */
#include "show_data.h"

#include <cstring>

#include "player_state.h"

ShowData& show_data() { return player_state().show; }

void show_data_reset(ShowData* show) {
    show->first_slide = 0;
    show->slide_count = 0;
    show->current_slide = 0;
    show->current_number = 0;
    show->global_actions = 0;
    std::memset(&show->slide_screen, 0, sizeof show->slide_screen);
    show->last_load_error = FileError::ok;
    show->slide_table.clear();
    show->idle_seconds = 0;
    show->draw_items = 0;
    // set_display_defaults assigns these same four values; keep the two in step, or the look
    // changes as soon as check_screen calls it.
    show->fill_char = ' ';
    show->fill_attribute = 0x07;
    show->footer_attribute = 0x70;
    show->box_attribute = 0x07;
    show->typein_length = 0;
    std::memset(show->typein_text, ' ', TYPEIN_CHARS);
    show->typein_text[TYPEIN_CHARS] = 0;
    std::memset(show->settings, 0, sizeof show->settings);
    std::memset(show->authoring_columns, 0, sizeof show->authoring_columns);
    std::memset(show->authoring_rows, 0, sizeof show->authoring_rows);
    std::memset(show->authoring_name, 0, sizeof show->authoring_name);
    std::memset(show->authoring_bytes, 0, sizeof show->authoring_bytes);
    show->authoring_attributes = 0;
    show->authoring_flag_a = show->authoring_flag_b = show->authoring_flag_c = 0;
    show->authoring_chain_a = show->authoring_chain_b = show->authoring_records = 0;
    show->authoring_words[0] = show->authoring_words[1] = 0;
}
