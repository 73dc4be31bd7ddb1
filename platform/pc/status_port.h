// The colour adapter's status port (3DAh) as a simulated display.
//
// Each read moves the simulated beam on by one step.  A scan line is 10
// reads: 7 with the display active and 3 in horizontal retrace (the real
// adapter draws 640 of the 912 dot clocks of a line, about 70 per cent).  A
// field is 262 lines: 200 shown and 62 in vertical retrace.  Bit 0 is set
// while the display is inactive (either retrace), bit 3 during the vertical
// retrace, so every method of waiting for retrace finishes.
#pragma once

#include <cstdint>

struct StatusPort {
    uint32_t step = 0;  // reads so far within the field
};

constexpr uint32_t STATUS_READS_PER_LINE = 10;
constexpr uint32_t STATUS_ACTIVE_READS = 7;
constexpr uint32_t STATUS_LINES_PER_FIELD = 262;
constexpr uint32_t STATUS_SHOWN_LINES = 200;

uint8_t status_port_read(StatusPort* port);
