// The text screen: the video-mode check, the frame composed from the
// current slide and the message box, and its way to screen memory.
#pragma once

#include <cstdint>

#include "screen_buffer.h"

enum OutputMethod : uint8_t {
    DIRECT_MONO = 0,
    RETRACE_BURST = 1,
    RETRACE_EACH = 2,
    DIRECT_COLOUR = 3,
};

struct ScreenState {
    ScreenBuffer frame;
    OutputMethod method;
    uint8_t default_cursor_shape;
    bool cursor_shown;
    uint8_t applied_shape;
};

ScreenState& screen_state();
void screen_state_reset(ScreenState* screen);

// Checks the video mode and prepares the screen; an unusable mode writes
// its message to standard output and ends the program with exit code 1.
void check_screen(char screen_letter);
// The display defaults in force until a show is loaded.
void set_display_defaults();
// Builds the frame (fill, current slide, message box) and outputs it
// (compose_slide.h, output_frame.h).
void compose_frame();
// Sets the current video mode again: clears the screen, restores the cursor.
void reset_video_mode();
