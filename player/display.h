// The refresh cycle: a frame is composed and written when a redraw was
// requested, and a pending tone sounds right after it.
#pragma once

struct DisplayState {
    bool redraw_requested;
    int deferrals;  // refreshes put off in a row for waiting keys (0-3)
};

DisplayState& display_state();
void display_state_reset(DisplayState* display);

void request_redraw();
// Composes and outputs the screen if a redraw is due, then plays a pending
// tone.  Put off while keys wait (up to three times in a row) before the show
// runs, so that typed-ahead keys are taken first.
void refresh_display();
