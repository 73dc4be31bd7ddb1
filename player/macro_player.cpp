/*
 * Starts keyboard macros and feeds their steps into the current event, one for each call of
 * macro_step. check_macro_key looks at typed events and at replayed ones alike, so a macro can
 * call another. The chain of calls lives in the macro table: current_macro names the slot playing,
 * and the state of each playing slot names its caller, or MACRO_TOP for one started from the
 * keyboard.
 */
#include "macro_player.h"

#include "platform/machine.h"
#include "break_handler.h"
#include "display.h"
#include "events.h"
#include "macro_slots.h"
#include "message_box.h"
#include "show_data.h"
#include "tones.h"

int macro_key_slot(uint16_t type, int16_t value) {
    if (type != EVENT_CONTROL) return -1;
    if (value >= 120 && value <= 128) return value - 119;  // Alt-1 .. Alt-9
    if (value == 129) return 0;                            // Alt-0
    // The BIOS scan codes of the Alt letters, by their place in the alphabet.
    static const char ROWS[] = "QWERTYUIOP....ASDFGHJKL.....ZXCVBNM";
    // The string is indexed by scan code - 16, with dots for codes that are no letters. Code 30
    // gives ROWS[14], 'A', slot 10; code 44 gives ROWS[28], 'Z', slot 35.
    if (value >= 16 && value <= 50) {
        char letter = ROWS[value - 16];
        if (letter != '.') return 10 + (letter - 'A');
    }
    return -1;
}

bool check_macro_key(MacroKeyMode mode) {
    EventState& e = event_state();
    int slot = macro_key_slot(e.event_type, e.event_value);
    if (slot < 0) return true;
    MacroTable& table = macro_table();
    MacroSlot& s = table.slots[slot];
    // A busy slot must not start again: its state holds the way back to its caller, and a macro
    // that called itself, directly or through another, would overwrite it.
    if (s.state != MACRO_IDLE) {
        show_macro_message("Macro in use!");
        return false;
    }
    // If slot 10 calls slot 3, slot 3 gets state 10, and slot 10 goes on from its own position
    // when slot 3 ends.
    s.state = mode == MacroKeyMode::from_keyboard ? MACRO_TOP : table.current_macro;
    // macro_step adds 1 before it reads, so FFFFh wraps to step 0.
    s.position = 0xFFFF;
    s.play_cell = 0;
    table.current_macro = static_cast<uint16_t>(slot);
    return false;
}

bool macro_step() {
    MacroTable& table = macro_table();
    if (table.current_macro >= MACRO_SLOTS) {
        table.current_macro = MACRO_IDLE;
        return false;
    }
    MacroSlot& s = table.slots[table.current_macro];
    s.position = static_cast<uint16_t>(s.position + 1);
    // At the end the slot becomes idle and its caller current. No event is delivered by this call;
    // the caller's next step comes with the next one.
    if (s.position >= s.length) {
        uint16_t caller = s.state;
        s.state = MACRO_IDLE;
        table.current_macro = caller;
        if (caller == MACRO_TOP || caller >= MACRO_SLOTS) {
            table.current_macro = MACRO_IDLE;
            request_redraw();
            refresh_display();
        }
        return false;
    }
    uint8_t type, value;
    macro_step_event(&player_pool(), &s, s.position, &type, &value);
    EventState& e = event_state();
    e.event_type = type;
    e.event_value = value;
    // The step may itself be a macro key, which starts the nested macro and is not delivered.
    return check_macro_key(MacroKeyMode::from_step);
}

// Runs its own key loop instead of pushing a handler, so it returns only when the box is closed.
// Macros are stopped first, so none goes on after it.
void show_macro_message(const char* text) {
    stop_all_macros(&macro_table());
    MessageState& m = message_state();
    MessageBox saved_box = m.box;
    bool saved_visible = m.visible;
    uint8_t attribute = show_data().box_attribute;
    uint16_t size = layout_text(&m, text, 0, 0, attribute);
    // layout_text packs both sizes in one word: "Macro in use!" returns 010Dh, 1 line of 13 cells.
    m.box = MessageBox{static_cast<uint16_t>(size & 0xFF), static_cast<uint16_t>(size >> 8), 1, attribute};
    m.visible = true;
    Machine* pc = machine();
    for (;;) {
        request_tone(TONE_ERROR);
        refresh_display();
        BiosKey key = 0;
        bool got = false;
        while (!got) {
            // The break is tested before each key, so it ends the wait even when nothing is typed.
            if (break_pending()) break;
            got = pc->key_take(&key);
            if (!got) pc->wait();
        }
        if (!got) {
            clear_break();
            request_tone(TONE_ERROR);
            refresh_display();
            break;
        }
        // The low byte is the character. Any other key goes round again and sounds the error tone
        // once more.
        if ((key & 0xFF) == '!') break;
    }
    m.box = saved_box;
    m.visible = saved_visible;
    request_redraw();
    refresh_display();
}
