// The player's text screen on a terminal.
//
// Screen memory (80 x 25 cells of character and attribute) is kept here;
// the terminal's alternate screen is taken at the first store or cursor
// move, so what was written before stays on the normal screen.  Each flush
// sends the cells that changed since the last one, in one write.
#pragma once

#include <cstdint>
#include <string>

constexpr int TERMINAL_COLUMNS = 80;
constexpr int TERMINAL_ROWS = 25;
constexpr unsigned TERMINAL_SCREEN_BYTES = TERMINAL_COLUMNS * TERMINAL_ROWS * 2;

struct TerminalScreen {
    int fd = 1;
    int mode = 3;                           // 3 colour, 7 monochrome
    uint8_t memory[TERMINAL_SCREEN_BYTES];  // what the program stored
    uint8_t shown[TERMINAL_SCREEN_BYTES];   // what the terminal shows
    bool shown_valid = false;               // false: the next flush repaints everything
    bool entered = false;                   // the program has taken the screen
    bool on_alternate = false;              // the terminal shows its alternate screen
    int cursor_row = 0, cursor_col = 0;
    uint8_t cursor_start = 6, cursor_end = 7;
    bool cursor_dirty = true;

    // What the terminal's own cursor shows, as far as it is known.
    bool terminal_cursor_known = false;
    bool terminal_cursor_visible = false;
    int terminal_cursor_style = 0;             // 0 unknown, else the DECSCUSR number sent
    int terminal_row = -1, terminal_col = -1;  // -1: not known
};

// A screen fresh from a mode set: blanks in attribute 07h, cursor at 0,0.
void screen_reset(TerminalScreen* s, int fd, int mode);

void screen_store(TerminalScreen* s, unsigned offset, const uint8_t* bytes, unsigned count);
void screen_load(const TerminalScreen* s, unsigned offset, uint8_t* bytes, unsigned count);
void screen_set_cursor(TerminalScreen* s, int row, int col);
void screen_cursor_shape(TerminalScreen* s, uint8_t start, uint8_t end);

// The bytes that bring the terminal up to date (entering the alternate
// screen first when needed); the screen counts them as shown.  Unchanged
// cells are stepped over with a cursor move, or written again where that
// costs fewer bytes; the cursor is hidden while cells are drawn, and shown
// (with its shape and place) only when those changed or it was hidden.
std::string screen_render(TerminalScreen* s);
// Renders and writes.
void screen_flush(TerminalScreen* s);
// The next flush repaints the whole frame (after a resize).
void screen_repaint(TerminalScreen* s);
// Leaves the alternate screen and gives the terminal back its cursor and
// colours; nothing when it was never taken.
void screen_leave(TerminalScreen* s);

// The SGR parameters that show `attribute` in the mode, and whether the
// character is shown at all (mode 7 hides some attributes).
std::string screen_attribute_sgr(int mode, uint8_t attribute, bool* visible);
// The escape sequence that changes the terminal from showing attribute
// `from` (-1: not known) to showing `to`: only the parameters that differ,
// nothing when the two look the same.
std::string screen_attribute_change(int mode, int from, uint8_t to);

// What leaves the alternate screen, for a signal handler (a constant text).
extern const char SCREEN_LEAVE_SEQUENCE[];
