/*
 * Decides when a requested redraw is really drawn, holding it back for waiting keys or posted
 * events unless a tone is pending or the show runs.
 */
#include "display.h"

#include "platform/machine.h"
#include "events.h"
#include "player_run.h"
#include "screen.h"
#include "tones.h"
#include "player_state.h"

namespace {
constexpr int MAX_DEFERRALS = 3;
}  // namespace

DisplayState& display_state() { return player_state().display; }

void display_state_reset(DisplayState* d) {
    d->redraw_requested = true;
    d->deferrals = 0;
}

void request_redraw() { display_state().redraw_requested = true; }

void refresh_display() {
    BiosKey key;
    bool tone = tone_pending();
    bool running = run_state().show_running;
    if (machine()->key_peek(&key) && !tone && !running) {
        // Two calls in a row return here, with the counter at 1 and 2; the third makes it 3 and
        // goes on.
        if (++display_state().deferrals < MAX_DEFERRALS) return;
    }
    display_state().deferrals = 0;
    if (!display_state().redraw_requested) return;
    if (!event_stack_empty() && !tone && !running) return;
    compose_frame();
    display_state().redraw_requested = false;
    if (tone_pending()) play_pending_tone();
}
