/*
 * Shows a text in a box over the slide and takes the keys that close it. show_message pushes
 * message_handler, lays the text out in the layer and marks the box visible; draw_message_box
 * later copies the layer into a composed frame. A notice returns to its caller and is closed by
 * the handler, while a fatal message runs the main loop itself and never comes back. The layer and
 * box are one shared state, so a new message overwrites the text of the one before.
 */
#include "message_box.h"

#include <cstring>

#include "display.h"
#include "events.h"
#include "handlers.h"
#include "macro_slots.h"
#include "player_run.h"
#include "show_data.h"
#include "tones.h"
#include "player_state.h"

namespace {

// The single-line box characters of code page 437.
constexpr uint8_t FRAME_TOP_LEFT = 0xDA, FRAME_TOP_RIGHT = 0xBF, FRAME_BOTTOM_LEFT = 0xC0, FRAME_BOTTOM_RIGHT = 0xD9,
                  FRAME_HORIZONTAL = 0xC4, FRAME_VERTICAL = 0xB3;

// Blanks the whole layer, so no text of an earlier message shows beside a shorter one.
void fill_layer(MessageState* s, uint8_t attribute) {
    for (int i = 0; i < SCREEN_CELLS; ++i) {
        s->layer.bytes[2 * i] = ' ';
        s->layer.bytes[2 * i + 1] = attribute;
    }
}

// Cells off the screen are dropped here, so the drawing code may pass negative or too large
// positions.
void put_cell(ScreenBuffer* frame, int row, int column, uint8_t ch, uint8_t attribute) {
    if (row < 0 || row >= SCREEN_ROWS || column < 0 || column >= SCREEN_COLUMNS) return;
    uint8_t* cell = frame->bytes + 2 * (row * SCREEN_COLUMNS + column);
    cell[0] = ch;
    cell[1] = attribute;
}

// With no macro current, the keys that answer the box come from the user and not from a macro's
// remaining steps.
[[noreturn]] void run_fatal_loop() {
    macro_table().current_macro = MACRO_IDLE;
    run_main_loop();
}

}  // namespace

MessageState& message_state() { return player_state().message; }

void message_state_reset(MessageState* s) {
    std::memset(&s->layer, 0, sizeof s->layer);
    s->box = MessageBox{0, 0, 1, 0x07};
    s->visible = false;
}

// Text beyond the layer is not stored but still counted, so the size is that of the whole text.
// "ab\ncde" returns 0203h: 2 lines, the widest of 3 cells. An empty text still counts as one line.
uint16_t layout_text(MessageState* s, const char* text, int column, int row, uint8_t attribute) {
    int c = column, r = row, width = 0;
    for (const char* p = text; *p; ++p) {
        if (*p == '\n') {
            if (c - column > width) width = c - column;
            c = column;
            ++r;
            continue;
        }
        if (r >= 0 && r < SCREEN_ROWS && c >= 0 && c < SCREEN_COLUMNS) {
            uint8_t* cell = s->layer.bytes + 2 * (r * SCREEN_COLUMNS + c);
            cell[0] = static_cast<uint8_t>(*p);
            cell[1] = attribute;
        }
        ++c;
    }
    if (c - column > width) width = c - column;
    int lines = r - row + 1;
    return static_cast<uint16_t>(((lines & 0xFF) << 8) | (width & 0xFF));
}

void set_message_box_visible(bool on) {
    message_state().visible = on;
    request_redraw();
}

void show_message(const char* text, MessageKind kind) {
    ShowData& show = show_data();
    // The fatal push has a slot of its own, so even a handler stack overflow can be reported
    // without overflowing again.
    if (kind == MESSAGE_FATAL)
        push_fatal_handler(message_handler, kind, 0);
    else
        push_handler(message_handler, kind, 0);
    fill_layer(&message_state(), show.box_attribute);
    uint16_t size = layout_text(&message_state(), text, 0, 0, show.box_attribute);
    message_state().box =
        MessageBox{static_cast<uint16_t>(size & 0xFF), static_cast<uint16_t>(size >> 8), 1, show.box_attribute};
    set_message_box_visible(true);
    request_tone(TONE_ERROR);
    if (kind != MESSAGE_FATAL) return;

    static const char FOOTER[] = "Fatal Error: Press \x11\xD9 to Exit";
    // The footer goes on the row just below the text: after two lines in rows 0 and 1 it takes row
    // 2, and the height grows to 3. Bytes 11h and D9h draw the Enter arrow.
    uint16_t footer = layout_text(&message_state(), FOOTER, 0, message_state().box.height, show.footer_attribute);
    // The footer is 29 cells wide, so a shorter text gets a wider box.
    if ((footer & 0xFF) > message_state().box.width) message_state().box.width = footer & 0xFF;
    message_state().box.height++;
    request_tone(TONE_FATAL);
    // A show that could not be played is no success for the script that ran it.
    run_state().exit_code = 1;
    run_fatal_loop();
}

void fatal_message(const char* text) {
    show_message(text, MESSAGE_FATAL);
    run_fatal_loop();  // show_message does not return for a fatal message
}

// Every event is reported as taken, so the handlers below get nothing while the box is up; keys
// that do not close it only beep.
bool message_handler(uint16_t tag, uint32_t, uint16_t event_type, int16_t event_value) {
    if (tag == MESSAGE_FATAL) {
        // This only sets the flag that ends the main loop; show_message has already set the exit
        // code.
        if (event_type == EVENT_CONTROL && event_value == 13)
            run_state().quit_flag = true;
        else
            beep_now();
        return true;
    }
    if (event_type == EVENT_CHARACTER && event_value == ' ') {
        // pop_handler removes the top entry, so this relies on the box's own handler being the
        // topmost.
        pop_handler();
        set_message_box_visible(false);
    } else {
        beep_now();
    }
    return true;
}

// Centres the box by its outer size. A text of 13 x 1 on the 80 x 25 screen has an outer size of
// 15 x 3, so its corners are row 11, column 32 and row 13, column 46. A width of 90 gives left =
// -6, and put_cell clips what falls outside.
void draw_message_box(const MessageState* s, ScreenBuffer* frame) {
    if (!s->visible) return;
    const MessageBox& box = s->box;
    uint8_t attribute = static_cast<uint8_t>(box.attribute);
    if (!box.framed) {
        int top = (SCREEN_ROWS - box.height) / 2, left = (SCREEN_COLUMNS - box.width) / 2;
        // The loops stop at the screen's size because the layer holds no more cells than that.
        for (int i = 0; i < box.height && i < SCREEN_ROWS; ++i)
            for (int k = 0; k < box.width && k < SCREEN_COLUMNS; ++k) {
                const uint8_t* cell = s->layer.bytes + 2 * (i * SCREEN_COLUMNS + k);
                put_cell(frame, top + i, left + k, cell[0], cell[1]);
            }
        return;
    }
    // Wider or taller than the screen: clipped, frame included.
    int outer_w = box.width + 2, outer_h = box.height + 2;
    int top = (SCREEN_ROWS - outer_h) / 2, left = (SCREEN_COLUMNS - outer_w) / 2;
    int right = left + outer_w - 1, bottom = top + outer_h - 1;
    put_cell(frame, top, left, FRAME_TOP_LEFT, attribute);
    put_cell(frame, top, right, FRAME_TOP_RIGHT, attribute);
    put_cell(frame, bottom, left, FRAME_BOTTOM_LEFT, attribute);
    put_cell(frame, bottom, right, FRAME_BOTTOM_RIGHT, attribute);
    for (int k = left + 1; k < right; ++k) {
        put_cell(frame, top, k, FRAME_HORIZONTAL, attribute);
        put_cell(frame, bottom, k, FRAME_HORIZONTAL, attribute);
    }
    for (int i = 1; i <= box.height; ++i) {
        put_cell(frame, top + i, left, FRAME_VERTICAL, attribute);
        put_cell(frame, top + i, right, FRAME_VERTICAL, attribute);
        // Cells the layer does not reach (a box wider or taller than the
        // screen) are blanks in the box's attribute, so the box stays solid.
        for (int k = 0; k < box.width; ++k) {
            // Without this test a large box would read past the end of the layer.
            if (i - 1 < SCREEN_ROWS && k < SCREEN_COLUMNS) {
                const uint8_t* cell = s->layer.bytes + 2 * ((i - 1) * SCREEN_COLUMNS + k);
                put_cell(frame, top + i, left + 1 + k, cell[0], cell[1]);
            } else {
                put_cell(frame, top + i, left + 1 + k, ' ', attribute);
            }
        }
    }
}
