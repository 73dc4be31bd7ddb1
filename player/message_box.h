// Message boxes: a framed box in the middle of the screen, over the slide.
// A notice stays until Space; a fatal message ends the program on Enter,
// with exit code 1 (a show that could not be played is no success).
#pragma once

#include <cstdint>

#include "screen_buffer.h"

// The kind of a box, held as the tag of its handler.
enum MessageKind : uint16_t {
    MESSAGE_FATAL = 0,
    MESSAGE_NOTICE = 1,
};

struct MessageBox {
    uint16_t width;   // cells of text
    uint16_t height;  // lines of text
    uint16_t framed;  // always 1 in the player
    uint16_t attribute;
};

struct MessageState {
    ScreenBuffer layer;  // texts are laid out here
    MessageBox box;
    bool visible;
};

MessageState& message_state();
void message_state_reset(MessageState* state);

// Writes the text into the layer from (row, column); a line feed starts a
// new line.  Returns lines in the high byte and the width in the low byte.
uint16_t layout_text(MessageState* state, const char* text, int column, int row, uint8_t attribute);
void set_message_box_visible(bool on);
// Shows the text in a box.  A notice returns at once; a fatal message never
// returns.
void show_message(const char* text, MessageKind kind);
[[noreturn]] void fatal_message(const char* text);
// The handler of a box: every event is taken.
bool message_handler(uint16_t tag, uint32_t data, uint16_t event_type, int16_t event_value);
// Draws the box, when visible, over a composed frame, clipped to the screen.
void draw_message_box(const MessageState* state, ScreenBuffer* frame);
