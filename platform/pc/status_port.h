// The colour adapter's status port (3DAh) as a simulated display.
//
// The display runs on a clock of its own, counted in steps.  A scan line is
// 10 steps: 7 with the display active and 3 in horizontal retrace (the real
// adapter draws 640 of the 912 dot clocks of a line, about 70 per cent).  A
// field is 262 lines: 200 shown and 62 in vertical retrace.  Bit 0 is set
// while the display is inactive (either retrace), bit 3 during the vertical
// retrace.
//
// A read answers the state of the beam at the port's clock and then moves
// the clock on to the moment that state ends: to the start of the line's
// horizontal retrace while the display is active, to the start of the next
// line at the end of a horizontal retrace, to the start of the next field
// at the end of the vertical retrace.  So every way of waiting for a
// retrace, or for its end, is answered by its second read at the latest: a
// frame costs a few reads a line instead of one read a step, and what a
// program stores after a read that showed a retrace, it stores within that
// retrace.  The port is kept as the beam's line and whether it is in the
// line's retrace, which is all its clock needs to say.
#pragma once

#include <cstdint>

struct StatusPort {
    uint16_t line = 0;     // the beam's scan line, 0-261; from 200 on the vertical retrace
    bool retrace = false;  // in the horizontal retrace of a shown line
};

constexpr uint32_t STATUS_STEPS_PER_LINE = 10;
constexpr uint32_t STATUS_ACTIVE_STEPS = 7;
constexpr uint32_t STATUS_LINES_PER_FIELD = 262;
constexpr uint32_t STATUS_SHOWN_LINES = 200;
constexpr uint32_t STATUS_STEPS_PER_FIELD = STATUS_STEPS_PER_LINE * STATUS_LINES_PER_FIELD;

constexpr uint8_t STATUS_DISPLAY_INACTIVE = 0x01;
constexpr uint8_t STATUS_VERTICAL_RETRACE = 0x08;

// The status at the port's clock; the clock moves on to where it changes.
// Inline: a frame of the player's default output method reads the port some
// 1,700 times.
inline uint8_t status_port_read(StatusPort* port) {
    if (port->line >= STATUS_SHOWN_LINES) {
        port->line = 0;
        return STATUS_VERTICAL_RETRACE | STATUS_DISPLAY_INACTIVE;
    }
    if (!port->retrace) {
        port->retrace = true;
        return 0;
    }
    port->retrace = false;
    port->line++;  // after the last shown line, the vertical retrace
    return STATUS_DISPLAY_INACTIVE;
}

// The port's clock: steps into the field.
inline uint32_t status_port_clock(const StatusPort& port) {
    return port.line * STATUS_STEPS_PER_LINE + (port.retrace ? STATUS_ACTIVE_STEPS : 0);
}
