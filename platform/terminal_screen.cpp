// The player's text screen on a terminal.
#include "platform/terminal_screen.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/cp437.h"

// Sends a PC text screen to an ANSI terminal, redrawing the cells whose character or attribute
// differs from what was last sent. Stores and cursor calls only update the TerminalScreen;
// screen_render builds the bytes and marks the cells as shown, and screen_flush writes them.
// Colours and position are tracked only within one render, so each begins with a full attribute
// list and an absolute move.
const char SCREEN_LEAVE_SEQUENCE[] = "\x1b[0m\x1b[0 q\x1b[?25h\x1b[?7h\x1b[?1049l";

namespace {

// With wrap off, filling the last cell of the last row does not scroll the screen.
const char ENTER_SEQUENCE[] = "\x1b[?1049h\x1b[?7l";
const char CLEAR_SEQUENCE[] = "\x1b[0m\x1b[H\x1b[2J";

// write may accept only part of the text: after 100 of 250 bytes the loop goes on from byte 100
// with 150 left.
void write_all(int fd, const std::string& text)
{
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = write(fd, p, left);
        if (n < 0) {
            // A signal came before anything was written, so the same bytes are tried again.
            if (errno == EINTR)
                continue;
            return;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
}

// The PC's colour number (bit 0 blue, 1 green, 2 red) as ANSI's (bit 0 red).
int ansi_colour(int pc) { return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2); }

void move_to(std::string* out, int row, int col)
{
    *out += "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "H";
}

}  // namespace

// In mode 7, attribute 89h is bright, underlined and blinking: "0;1;4;5". In mode 3, 9Ch gives
// bright red on blue, blinking: "0;91;44;5".
std::string screen_attribute_sgr(int mode, uint8_t a, bool* visible)
{
    *visible = true;
    if (mode == 7) {
        // The monochrome adapter: underline, bright, reverse, invisible, normal.
        std::string sgr = "0";
        uint8_t colours = a & 0x77;
        // Hidden whatever the bright and blink bits say; the caller has to draw a blank.
        if (colours == 0x00) {
            *visible = false;
            return sgr;
        }
        if (a & 0x08)
            sgr += ";1";
        if (colours == 0x70)
            sgr += ";7";
        else if ((a & 0x07) == 0x01)
            sgr += ";4";
        if (a & 0x80)
            sgr += ";5";
        return sgr;
    }
    int fg = ansi_colour(a & 7), bg = ansi_colour((a >> 4) & 7);
    std::string sgr = "0;" + std::to_string((a & 0x08 ? 90 : 30) + fg) + ";" + std::to_string(40 + bg);
    if (a & 0x80)
        sgr += ";5";
    return sgr;
}

void screen_reset(TerminalScreen* s, int fd, int mode)
{
    s->fd = fd;
    s->mode = mode;
    for (unsigned i = 0; i < SCREEN_BYTES; i += 2) {
        s->memory[i] = ' ';
        s->memory[i + 1] = 0x07;
    }
    // The old contents of shown stay, so this flag is what forces the repaint.
    s->shown_valid = false;
    s->cursor_row = s->cursor_col = 0;
    s->cursor_start = 6;
    s->cursor_end = 7;
    s->cursor_dirty = true;
}

void screen_store(TerminalScreen* s, unsigned offset, const uint8_t* bytes, unsigned count)
{
    // Checked before the subtraction, which is unsigned and would wrap for an offset past the end.
    if (offset >= SCREEN_BYTES)
        return;
    if (count > SCREEN_BYTES - offset)
        count = SCREEN_BYTES - offset;
    std::memcpy(s->memory + offset, bytes, count);
    s->entered = true;
}

void screen_load(const TerminalScreen* s, unsigned offset, uint8_t* bytes, unsigned count)
{
    // Positions past the screen memory read as FFh.
    for (unsigned i = 0; i < count; i++)
        bytes[i] = offset + i < SCREEN_BYTES ? s->memory[offset + i] : 0xFF;
}

void screen_set_cursor(TerminalScreen* s, int row, int col)
{
    s->cursor_row = row;
    s->cursor_col = col;
    s->cursor_dirty = true;
    s->entered = true;
}

void screen_cursor_shape(TerminalScreen* s, uint8_t start, uint8_t end)
{
    s->cursor_start = start;
    s->cursor_end = end;
    s->cursor_dirty = true;
}

void screen_repaint(TerminalScreen* s) { s->shown_valid = false; }

std::string screen_render(TerminalScreen* s)
{
    std::string out;
    if (!s->entered)
        return out;
    if (!s->on_alternate) {
        out += ENTER_SEQUENCE;
        s->on_alternate = true;
        s->shown_valid = false;
    }
    // Read after the block above, which may just have cleared the flag.
    bool full = !s->shown_valid;
    if (full)
        out += CLEAR_SEQUENCE;
    // No attribute byte equals -1, so the first cell drawn sends its colours.
    int last_attr = -1;
    int at_row = -1, at_col = -1;
    for (int row = 0; row < SCREEN_ROWS; row++) {
        for (int col = 0; col < SCREEN_COLS; col++) {
            unsigned i = static_cast<unsigned>((row * SCREEN_COLS + col) * 2);
            uint8_t ch = s->memory[i], attr = s->memory[i + 1];
            if (!full && s->shown[i] == ch && s->shown[i + 1] == attr)
                continue;
            // Neighbouring changed cells need no move. After column 79 at_col is 80, which no
            // column equals, so a new row gets one.
            if (row != at_row || col != at_col)
                move_to(&out, row, col);
            bool visible;
            std::string sgr = screen_attribute_sgr(s->mode, attr, &visible);
            if (attr != last_attr) {
                out += "\x1b[" + sgr + "m";
                last_attr = attr;
            }
            char glyph[4];
            size_t n = cp437_utf8(visible ? ch : ' ', glyph);
            out.append(glyph, n);
            at_row = row;
            at_col = col + 1;
            // The real character is kept even if a blank was drawn, because the next comparison is
            // with memory.
            s->shown[i] = ch;
            s->shown[i + 1] = attr;
        }
    }
    s->shown_valid = true;
    // Drawing has moved the terminal's cursor, so it is put back even when the program's own
    // cursor did not change.
    if (!out.empty() || s->cursor_dirty || full) {
        if (s->cursor_start & 0x20) {
            out += "\x1b[?25l";
        } else {
            int height = s->mode == 7 ? 14 : 8;
            int covered = (s->cursor_end & 0x1F) - (s->cursor_start & 0x1F) + 1;
            out += covered * 2 > height ? "\x1b[2 q" : "\x1b[4 q";
            move_to(&out, s->cursor_row, s->cursor_col);
            out += "\x1b[?25h";
        }
        s->cursor_dirty = false;
    }
    return out;
}

void screen_flush(TerminalScreen* s)
{
    std::string out = screen_render(s);
    if (!out.empty())
        write_all(s->fd, out);
}

void screen_leave(TerminalScreen* s)
{
    if (s->on_alternate)
        write_all(s->fd, SCREEN_LEAVE_SEQUENCE);
    // Flushes send nothing from here until a store or cursor move takes the screen again.
    s->entered = false;
    s->on_alternate = false;
    s->shown_valid = false;
}
