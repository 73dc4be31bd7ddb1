// The screen primitives of the full-screen editor, in its two modes: the
// BIOS video services (interrupt 10h), or with /N the ANSI sequences of
// the console driver written to standard output.  Rows and columns count
// from 1.
#pragma once

#include <cstdint>

struct NqRun;

// The attributes are those of a plain screen until read_screen_attribute.
struct ScreenState {
    uint8_t box_top = 0;  // row of the panel's top edge
    uint8_t cur_row = 0;  // where the next piece of text goes
    uint8_t cur_col = 0;
    uint8_t normal_attr = 0x07;   // the screen's attribute at start-up
    uint8_t reverse_attr = 0x70;  // normal_attr with its nibbles swapped
    uint8_t current_attr = 0x07;  // for the next piece; normal_attr after each piece
};

constexpr uint8_t BRIGHT_WHITE_ATTR = 0x0F;

// The primitives below draw on the run's screen (NqRun::screen), in the
// mode of its /N setting.

// Start-up without /N: a blank and a backspace to standard output, then,
// when the editor will draw through the BIOS, the attribute under the
// cursor (BIOS 10h/08h) gives normal_attr and reverse_attr.  Only the editor
// uses them; on a terminal the read costs a question to the terminal, which
// a listing has no need to wait for.
void read_screen_attribute(ScreenState& screen, bool for_editor);

// The editor's panel needs the 80 x 25 screen: false when standard output
// is the console (a terminal) in a video mode without 80 columns and 25
// rows (a terminal smaller than that).  Redirected output has no screen to
// break and passes.
bool editor_screen_fits();

void set_position(ScreenState& screen, int row, int col);
void goto_row_col(const NqRun& nq, int row, int col);
// `count` times the character at cur_row, cur_col; cur_col stays.
void fill_at(NqRun& nq, char c, int count);
// The text from cur_row, cur_col; cur_col moves past it.
void text_at(NqRun& nq, const char* text);
// At most `limit` characters of the text.
void text_at_limited(NqRun& nq, const char* text, int limit);
// The text in reverse_attr at (col, row), blanks to the rest of the width.
void draw_field(NqRun& nq, int col, int row, int width, const char* text);

// Eight line ends, then the cursor row: box_top becomes that row less 7.
void find_screen_row(NqRun& nq);
