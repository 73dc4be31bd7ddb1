// Moving between slides: entering a slide, the return stack of calls, and
// the end of the show.
#pragma once

#include <cstdint>

#include "cell_pool.h"

constexpr int RETURN_STACK_SIZE = 98;

struct ReturnStack {
    CellHandle slides[RETURN_STACK_SIZE];
    int count;  // 0 when empty
};

ReturnStack& return_stack();
void return_stack_reset(ReturnStack* stack);

// Makes the slide current, unpacks it, requests a redraw and posts its
// entry timer.  A slide that discards waiting keys empties the type-in line.
void enter_slide(CellHandle slide);
// Ends the show: the main loop stops after one more refresh.
void end_show();

// Action targets.
enum : uint16_t {
    TARGET_END = 0,  // 0 and 1
    TARGET_NEXT = 2,
    TARGET_PREVIOUS = 3,
    TARGET_NONE = 4,  // names no slide
};

// The slide after `slide` in show order, or 0.
CellHandle slide_after(CellHandle slide);
// The slide at 0-based position `position` of the show, or 0.
CellHandle slide_at(int position);
// Goes to an action's target, counting "next" from `s0` (the slide current
// when the event came); a target that names no slide ends the show.
void go_to_target(uint16_t target, CellHandle s0);
// A call: the current slide is kept for the return.  A full stack ends the show.
void call_target(uint16_t target, CellHandle s0);
// Back to the slide of the last call; with none, the show ends.
void return_from_call();
