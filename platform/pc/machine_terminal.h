// The terminal machine's hooks for the host start-up (signals and resizes).
#pragma once

#include <cstdint>

#include "platform/machine.h"

// Gives the terminal back (leaves the alternate screen, restores the line
// settings).  Safe inside a signal handler; does nothing the second time.
void terminal_emergency_restore();

// The terminal changed its size: the player's next frame repaints it all.
// Safe inside a signal handler.
void terminal_note_resize();

// Whether the machine reads keys from a terminal (a keyboard the cursor
// position report can come back on).
bool terminal_has_keyboard();

// The BIOS tick count of a time on the monotonic clock since the start,
// and the time (in nanoseconds since the start) at which tick `tick` begins.
uint32_t ticks_at(uint64_t elapsed_ns);
uint64_t tick_start_ns(uint64_t tick);
