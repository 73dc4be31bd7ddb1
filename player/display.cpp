/*
 * Holds back screen output until it is wanted: a request only sets a flag, and refresh_display
 * later composes the frame, clears the flag and plays a pending tone.
 */
#include "display.h"

#include "platform/machine.h"
#include "events.h"
#include "player_run.h"
#include "screen.h"
#include "tones.h"

namespace {
DisplayState g_display;
constexpr int MAX_DEFERRALS = 3;
}  // namespace

DisplayState& display_state() { return g_display; }

void display_state_reset(DisplayState* d) {
    d->redraw_requested = true;
    d->deferrals = 0;
}

void request_redraw() { g_display.redraw_requested = true; }

void refresh_display() {
    BiosKey key;
    bool tone = tone_pending();
    bool running = run_state().show_running;
    if (machine()->key_peek(&key) && !tone && !running) {
        // Two calls in a row return here; the third counts to 3 and goes on.
        if (++g_display.deferrals < MAX_DEFERRALS) return;
    }
    g_display.deferrals = 0;
    if (!g_display.redraw_requested) return;
    // The request stays set, so a later call draws the frame.
    if (!event_stack_empty() && !tone && !running) return;
    compose_frame();
    g_display.redraw_requested = false;
    if (tone_pending()) play_pending_tone();
}
