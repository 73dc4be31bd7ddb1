// The loaded show: the slide list, the settings the player uses, the
// type-in line and the authoring data kept only to stay in step with the
// file.
#pragma once

#include <cstdint>
#include <vector>

#include "cell_pool.h"
#include "screen_buffer.h"
#include "show_file.h"

constexpr int TYPEIN_CHARS = 80;

struct ShowData {
    CellHandle first_slide;
    uint16_t slide_count;  // as stored in the file
    CellHandle current_slide;
    uint16_t current_number;              // 1-based
    CellHandle global_actions;            // 0 when none
    ScreenBuffer slide_screen;            // the current slide's own screen, unpacked
    FileError last_load_error;            // of the last failed load; `ok` after a successful open
    std::vector<CellHandle> slide_table;  // every slide in show order

    // Settings used by the player.
    uint16_t idle_seconds;
    uint16_t draw_items;
    uint8_t fill_char;
    uint8_t fill_attribute;
    uint8_t footer_attribute;
    uint8_t box_attribute;
    uint16_t typein_length;                 // 0-80
    uint8_t typein_text[TYPEIN_CHARS + 1];  // 80 characters and a NUL

    // Authoring data: read, kept, never used.
    uint8_t settings[100];  // the whole settings block as read
    uint8_t authoring_columns[80];
    uint8_t authoring_rows[25];
    uint8_t authoring_name[16];
    uint8_t authoring_bytes[7];
    CellHandle authoring_attributes;  // the named attribute list
    uint16_t authoring_flag_a, authoring_flag_b, authoring_flag_c;
    CellHandle authoring_chain_a, authoring_chain_b, authoring_records;
    uint16_t authoring_words[2];
};

// The running player's show.
ShowData& show_data();
// Everything empty, the display defaults in force.
void show_data_reset(ShowData* show);
