/*
 * Keeps the macro slots, converts them to and from their file image, and finds recorded steps in
 * the cell pool. A slot holds only handles into the pool, so emptying the pool must be followed by
 * empty_referring_slots. Replay reads steps in rising order, and macro_step_event remembers the
 * last cell in the slot to make that cheap.
 */
#include "macro_slots.h"

#include "player_state.h"

MacroTable& macro_table() { return player_state().macros; }

void macro_table_reset(MacroTable* table) {
    for (MacroSlot& slot : table->slots) slot = MacroSlot{MACRO_IDLE, 0, 0, 0, 0, 0, 0, 0};
    table->current_macro = MACRO_IDLE;
}

// Unlike macro_table_reset, this keeps lengths and step chains, so the macros can be started
// again.
void stop_all_macros(MacroTable* table) {
    for (MacroSlot& slot : table->slots) slot.state = MACRO_IDLE;
    table->current_macro = MACRO_IDLE;
}

// Handles left over from the emptied pool could later name cells that belong to something else.
void empty_referring_slots(MacroTable* table) {
    for (MacroSlot& slot : table->slots)
        if (slot.description != 0 || slot.steps != 0) slot = MacroSlot{MACRO_IDLE, 0, 0, 0, 0, 0, 0, 0};
}

// The image is six 16-bit words. The replay place is not among them and is cleared, as an old one
// would point into the previous chain.
void macro_slot_from_bytes(MacroSlot* slot, const uint8_t b[MACRO_SLOT_BYTES]) {
    slot->state = get_le16(b);
    slot->length = get_le16(b + 2);
    slot->position = get_le16(b + 4);
    slot->description = get_le16(b + 6);
    slot->steps = get_le16(b + 8);
    slot->last_cell = get_le16(b + 10);
    slot->play_cell = 0;
    slot->play_cell_index = 0;
}

void macro_slot_to_bytes(const MacroSlot* slot, uint8_t b[MACRO_SLOT_BYTES]) {
    put_le16(b, slot->state);
    put_le16(b + 2, slot->length);
    put_le16(b + 4, slot->position);
    put_le16(b + 6, slot->description);
    put_le16(b + 8, slot->steps);
    put_le16(b + 10, slot->last_cell);
}

// Lengths 1 to 7 give the first cell, 8 to 14 the second.
CellHandle macro_last_cell(const CellPool* pool, CellHandle steps, uint16_t length) {
    // (length - 1) / 7 truncating toward zero: 0 for a length of 0.
    uint16_t n = length == 0 ? 0 : static_cast<uint16_t>((length - 1) / MACRO_STEPS_PER_CELL);
    return chain_nth(pool, steps, n);
}

// Step k lies in cell k / 7 of the chain, at byte 2 * (k % 7): step 9 is in the second cell, bytes
// 4 and 5. The cases below go from the remembered cell to the next one, and only otherwise walk
// from the start, as after a jump back.
void macro_step_event(const CellPool* pool, MacroSlot* slot, uint16_t k, uint8_t* type, uint8_t* value) {
    uint16_t index = static_cast<uint16_t>(k / MACRO_STEPS_PER_CELL);
    CellHandle cell;
    if (slot->play_cell != 0 && slot->play_cell_index == index) {
        cell = slot->play_cell;
    } else if (slot->play_cell != 0 && slot->play_cell_index < index && cell_link(pool, slot->play_cell) == 0) {
        // Past the chain's last cell: found without walking the chain again
        // for each step of a stored length longer than the chain.
        cell = 0;
    } else if (slot->play_cell != 0 && slot->play_cell_index + 1 == index) {
        cell = cell_link(pool, slot->play_cell);
    } else {
        // From the chain's start; when the chain ends first, its last cell
        // is what stays remembered.
        cell = slot->steps;
        for (uint16_t at = 0; cell != 0 && at < index; ++at) {
            slot->play_cell = cell;
            slot->play_cell_index = at;
            cell = cell_link(pool, cell);
        }
    }
    // When the chain has ended, the remembered place stays on its last cell, which lets the second
    // case above answer the steps that follow.
    if (cell != 0) {
        slot->play_cell = cell;
        slot->play_cell_index = index;
    }
    if (slot->steps == 0 || cell == 0) {
        *type = 0;
        *value = 0;
        return;
    }
    const uint8_t* data = cell_data(pool, cell);
    *type = data[2 * (k % MACRO_STEPS_PER_CELL)];
    *value = data[2 * (k % MACRO_STEPS_PER_CELL) + 1];
}
