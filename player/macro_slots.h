// The table of 36 keyboard macros: slots 0-9 come with the show, 10-35
// from the macro file.  A slot's 12-byte image is the same in memory and in
// both files; its recorded steps live 7 to a cell in a chain.
#pragma once

#include <cstdint>

#include "cell_pool.h"

constexpr int MACRO_SLOTS = 36;
constexpr uint16_t MACRO_IDLE = 36;  // may be started; as current_macro: none playing
constexpr uint16_t MACRO_TOP = 37;   // playing, started from the keyboard
constexpr int MACRO_SLOT_BYTES = 12;
constexpr int MACRO_STEPS_PER_CELL = 7;

struct MacroSlot {
    uint16_t state;        // MACRO_IDLE, MACRO_TOP, the calling slot, or busy
    uint16_t length;       // recorded steps
    uint16_t position;     // the step last played; FFFFh when started
    uint16_t description;  // the description record's cell, 0 for none
    uint16_t steps;        // the first cell of the step chain, 0 for none
    uint16_t last_cell;    // the cell that holds the last step
    // Where replay has got to in the chain (not part of the image), so that
    // each step is found without walking the chain from its start: the cell
    // of the last step read and its place, or past the chain's end its last
    // cell.  0 when nothing is known.
    CellHandle play_cell;
    uint16_t play_cell_index;
};

struct MacroTable {
    MacroSlot slots[MACRO_SLOTS];
    uint16_t current_macro;  // the slot playing, MACRO_IDLE for none
};

MacroTable& macro_table();

// Every slot idle and empty; no macro playing.
void macro_table_reset(MacroTable* table);
// Every slot idle; no macro playing.
void stop_all_macros(MacroTable* table);
// After the pool was emptied: a slot that referred to cells is emptied.
void empty_referring_slots(MacroTable* table);
// Slot image from and to its 12 file bytes.
void macro_slot_from_bytes(MacroSlot* slot, const uint8_t bytes[MACRO_SLOT_BYTES]);
void macro_slot_to_bytes(const MacroSlot* slot, uint8_t bytes[MACRO_SLOT_BYTES]);
// The handle that last_cell gets for a chain: cell (length - 1) / 7 of it,
// or 0 when the chain is shorter.
CellHandle macro_last_cell(const CellPool* pool, CellHandle steps, uint16_t length);
// Step k of a slot: its event type and value (0, 0 beyond the chain).
void macro_step_event(const CellPool* pool, MacroSlot* slot, uint16_t k, uint8_t* type, uint8_t* value);
