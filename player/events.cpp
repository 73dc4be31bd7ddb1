/*
 * Supplies the player's events one at a time as the current event. get_event takes the newest
 * posted event if there is one; otherwise it loops over macro steps, keys and the idle countdown,
 * and looks for a break at the end of each round. Results go into the shared event state, where
 * handlers and the macro code can read them.
 */
#include "events.h"

#include "break_handler.h"
#include "display.h"
#include "macro_player.h"
#include "macro_slots.h"
#include "message_box.h"
#include "player_state.h"

namespace {

void set_current(uint16_t type, int16_t value) {
    event_state().event_type = type;
    event_state().event_value = value;
}
}  // namespace

EventState& event_state() { return player_state().events; }

void event_state_reset(EventState* e) {
    e->top = -1;
    e->event_type = 0;
    e->event_value = 0;
    e->idle_seconds = 0;
}

void push_event(uint16_t type, int16_t value) {
    // The top index starts at -1, so 32 events fit and the 33rd is fatal.
    if (event_state().top + 1 >= EVENT_STACK_SIZE) fatal_message("event stack overflow");
    event_state().stack[++event_state().top] = Event{type, value};
}

bool event_stack_empty() { return event_state().top < 0; }

Event classify_key(BiosKey key) {
    uint8_t c = key & 0xFF;
    uint8_t s = key >> 8;
    if (c != 0) {
        Event e{static_cast<uint16_t>(c < 32 || c == 127 ? EVENT_CONTROL : EVENT_CHARACTER), c};
        if (e.value == 127) e.value = 133;
        return e;
    }
    // A zero character means an extended key, told apart by its scan code. Ctrl-F1 (94) and Alt-F1
    // (104) both become 84, the code of Shift-F1, so the three give the same event.
    int16_t value = s;
    if (value >= 94 && value <= 103)
        value -= 10;  // Ctrl-F1..F10
    else if (value >= 104 && value <= 113)
        value -= 20;  // Alt-F1..F10
    bool function = (value >= 59 && value <= 68) || (value >= 84 && value <= 93);
    return Event{function ? EVENT_FUNCTION : EVENT_CONTROL, value};
}

void get_event() {
    if (event_state().top >= 0) {
        Event e = event_state().stack[event_state().top--];
        set_current(e.type, e.value);
        return;
    }
    Machine* pc = machine();
    // Counted in ticks: 10 seconds are 180. Each call starts the countdown again, and a value of 0
    // switches it off.
    uint32_t countdown = static_cast<uint32_t>(event_state().idle_seconds) * TICKS_PER_SECOND;
    uint32_t last_tick = pc->ticks();
    for (;;) {
        bool busy = false;  // something happened this round: look again before sleeping
        MacroTable& macros = macro_table();
        if (macros.current_macro != MACRO_IDLE) {
            busy = true;
            if (macro_step()) return;
        } else if (!break_pending()) {
            BiosKey key;
            if (pc->key_take(&key)) {
                busy = true;
                Event e = classify_key(key);
                // Set before check_macro_key, which is passed no event of its own.
                set_current(e.type, e.value);
                if (check_macro_key(MacroKeyMode::from_keyboard)) return;
            } else if (countdown != 0 && pc->ticks() != last_tick) {
                last_tick = pc->ticks();
                busy = true;
                if (--countdown == 0) {
                    set_current(EVENT_TIMER, IDLE_TIMEOUT);
                    return;
                }
            }
        }
        // Also reached after a macro step or key that did not return, so a break can stop a
        // running macro. Waiting keys are discarded before refresh_display, which could otherwise
        // put the redraw off for them.
        if (break_pending()) {
            clear_break();
            pc->key_discard();
            stop_all_macros(&macros);
            request_redraw();
            refresh_display();
            set_current(EVENT_BREAK, 0);
            return;
        }
        // Without an idle timer nothing but a key or a break can end the
        // wait, so the player sleeps until one comes instead of every tick.
        if (!busy) {
            if (countdown == 0)
                pc->key_wait();
            else
                pc->wait();
        }
    }
}
