// The player's text screen on a terminal.
#include "pc/terminal_screen.h"

#include <cstring>

#include "base/host_calls.h"
#include "platform/cp437.h"

// Undoes what entering and drawing set: colours, cursor shape, hidden cursor and wrapping off,
// then returns to the main buffer.
const char SCREEN_LEAVE_SEQUENCE[] = "\x1b[0m\x1b[0 q\x1b[?25h\x1b[?7h\x1b[?1049l";

namespace {

// Switches to the alternate buffer, which keeps the shell's screen intact, and turns wrapping off,
// so that drawing the last column cannot carry the cursor to the next line.
const char ENTER_SEQUENCE[] = "\x1b[?1049h\x1b[?7l";
// Colours are reset before the erase because terminals may fill erased cells with the current
// background; the cursor ends at the top left, where screen_render takes it to be.
const char CLEAR_SEQUENCE[] = "\x1b[0m\x1b[H\x1b[2J";

// The PC's colour number (bit 0 blue, 1 green, 2 red) as ANSI's (bit 0 red).
int ansi_colour(int pc) { return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2); }

void move_to(std::string* out, int row, int col) {
    *out += "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "H";
}

}  // namespace

// Starts from 0, so the result holds whatever the terminal had set before. In a colour mode 1Eh
// has PC foreground 6 and bright, ANSI 3, and background 1, ANSI 4: "0;93;44".
std::string screen_attribute_sgr(int mode, uint8_t a, bool* visible) {
    *visible = true;
    if (mode == 7) {
        // The monochrome adapter: underline, bright, reverse, invisible, normal.
        std::string sgr = "0";
        // Blink and intensity are masked out, so 00h, 08h, 80h and 88h all count as invisible.
        uint8_t colours = a & 0x77;
        if (colours == 0x00) {
            *visible = false;
            return sgr;
        }
        if (a & 0x08) sgr += ";1";
        if (colours == 0x70)
            sgr += ";7";
        else if ((a & 0x07) == 0x01)
            sgr += ";4";
        if (a & 0x80) sgr += ";5";
        return sgr;
    }
    int fg = ansi_colour(a & 7), bg = ansi_colour((a >> 4) & 7);
    std::string sgr = "0;" + std::to_string((a & 0x08 ? 90 : 30) + fg) + ";" + std::to_string(40 + bg);
    if (a & 0x80) sgr += ";5";
    return sgr;
}

// Sends nothing and leaves `entered` alone: output waits until a store or a cursor move has set
// it.
void screen_reset(TerminalScreen* s, int fd, int mode) {
    s->fd = fd;
    s->mode = mode;
    for (unsigned i = 0; i < TERMINAL_SCREEN_BYTES; i += 2) {
        s->memory[i] = ' ';
        s->memory[i + 1] = 0x07;
    }
    s->shown_valid = false;
    s->cursor_row = s->cursor_col = 0;
    s->cursor_start = 6;
    s->cursor_end = 7;
    s->cursor_dirty = true;
}

void screen_store(TerminalScreen* s, unsigned offset, const uint8_t* bytes, unsigned count) {
    if (offset >= TERMINAL_SCREEN_BYTES) return;
    // Subtracting, once offset is known to be inside, cannot wrap round as offset + count could.
    if (count > TERMINAL_SCREEN_BYTES - offset) count = TERMINAL_SCREEN_BYTES - offset;
    std::memcpy(s->memory + offset, bytes, count);
    s->entered = true;
}

void screen_load(const TerminalScreen* s, unsigned offset, uint8_t* bytes, unsigned count) {
    for (unsigned i = 0; i < count; i++) bytes[i] = offset + i < TERMINAL_SCREEN_BYTES ? s->memory[offset + i] : 0xFF;
}

void screen_set_cursor(TerminalScreen* s, int row, int col) {
    s->cursor_row = row;
    s->cursor_col = col;
    s->cursor_dirty = true;
    s->entered = true;
}

void screen_cursor_shape(TerminalScreen* s, uint8_t start, uint8_t end) {
    s->cursor_start = start;
    s->cursor_end = end;
    s->cursor_dirty = true;
}

void screen_repaint(TerminalScreen* s) { s->shown_valid = false; }

namespace {

// How a cell looks on the terminal: the SGR state its attribute asks for.
struct Style {
    int fg, bg;  // mode 3: ANSI colour numbers, fg 0-15
    bool bold, underline, reverse, blink;
    bool visible;
};

Style style_of(int mode, uint8_t a) {
    Style st{0, 0, false, false, false, (a & 0x80) != 0, true};
    if (mode == 7) {
        uint8_t colours = a & 0x77;
        if (colours == 0x00) return Style{0, 0, false, false, false, false, false};
        st.bold = (a & 0x08) != 0;
        st.reverse = colours == 0x70;
        st.underline = !st.reverse && (a & 0x07) == 0x01;
        return st;
    }
    st.fg = ansi_colour(a & 7) + (a & 0x08 ? 8 : 0);
    st.bg = ansi_colour((a >> 4) & 7);
    return st;
}

void add_param(std::string* params, int value) {
    if (!params->empty()) *params += ';';
    *params += std::to_string(value);
}

// Sends only what differs, and an empty string when nothing does: from 07h to 0Fh in colour only
// the foreground changes, 7 to 15, giving 90 + 15 - 8 = 97.
std::string style_change(int mode, const Style& from, const Style& to) {
    std::string p;
    if (mode == 7) {
        if (from.bold != to.bold) add_param(&p, to.bold ? 1 : 22);
        if (from.underline != to.underline) add_param(&p, to.underline ? 4 : 24);
        if (from.reverse != to.reverse) add_param(&p, to.reverse ? 7 : 27);
    } else {
        if (from.fg != to.fg) add_param(&p, to.fg >= 8 ? 90 + to.fg - 8 : 30 + to.fg);
        if (from.bg != to.bg) add_param(&p, 40 + to.bg);
    }
    if (from.blink != to.blink) add_param(&p, to.blink ? 5 : 25);
    return p.empty() ? p : "\x1b[" + p + "m";
}

// `visible` is not compared: an invisible cell is drawn as a blank and needs no terminal state of
// its own.
bool same_look(const Style& a, const Style& b) {
    return a.fg == b.fg && a.bg == b.bg && a.bold == b.bold && a.underline == b.underline && a.reverse == b.reverse &&
           a.blink == b.blink;
}

std::string move_text(int row, int col) {
    std::string out;
    move_to(&out, row, col);
    return out;
}

// Draws cells, keeping track of what the terminal's colours and cursor are.
struct Painter {
    TerminalScreen* s;
    std::string* out;
    int attr;      // the attribute whose look the terminal has, -1 not known
    int row, col;  // where the terminal's cursor is, -1 not known

    uint8_t ch_at(int r, int c) const { return s->memory[(r * TERMINAL_COLUMNS + c) * 2]; }
    uint8_t attr_at(int r, int c) const { return s->memory[(r * TERMINAL_COLUMNS + c) * 2 + 1]; }

    // The bytes that drawing cell (r, c) would cost, the colour change included.
    size_t cell_cost(int r, int c, int* look) const {
        uint8_t a = attr_at(r, c);
        Style to = style_of(s->mode, a);
        size_t cost = 0;
        // With the look unknown a full colour sequence is needed; 10 bytes is an estimate of it,
        // not a count.
        if (*look < 0)
            cost += 10;
        else if (!same_look(style_of(s->mode, static_cast<uint8_t>(*look)), to))
            cost += style_change(s->mode, style_of(s->mode, static_cast<uint8_t>(*look)), to).size();
        *look = a;
        char glyph[4];
        return cost + cp437_utf8(to.visible ? ch_at(r, c) : ' ', glyph);
    }

    void draw(int r, int c) {
        uint8_t a = attr_at(r, c);
        Style to = style_of(s->mode, a);
        // The first cell after an unknown look sends a whole attribute; the cells after it send
        // only differences, which hold as long as `attr` matches the terminal.
        if (attr < 0) {
            bool visible;
            *out += "\x1b[" + screen_attribute_sgr(s->mode, a, &visible) + "m";
        } else {
            *out += style_change(s->mode, style_of(s->mode, static_cast<uint8_t>(attr)), to);
        }
        attr = a;
        char glyph[4];
        out->append(glyph, cp437_utf8(to.visible ? ch_at(r, c) : ' ', glyph));
        // At the last column the cursor stays or moves on, as the terminal's
        // width decides: no longer known.
        col = c + 1 < TERMINAL_COLUMNS ? c + 1 : -1;
        if (col < 0) row = -1;
        // Recorded as drawn, so the next render skips the cell; the character is the one in memory
        // even if a blank was sent for it.
        unsigned i = static_cast<unsigned>((r * TERMINAL_COLUMNS + c) * 2);
        s->shown[i] = ch_at(r, c);
        s->shown[i + 1] = a;
    }

    // Brings the cursor to (r, c): a move, or the cells on the way drawn
    // again when that is shorter.
    void reach(int r, int c) {
        if (row == r && col == c) return;
        std::string move = move_text(r, c);
        // Only cells to the right on the same row can be passed by drawing. A gap of 2 plain ASCII
        // cells in the current colours costs 2 bytes, against 7 for a move such as ESC [ 5 ; 10 H.
        if (row == r && col >= 0 && col < c) {
            int look = attr;
            size_t cost = 0;
            for (int k = col; k < c && cost <= move.size(); ++k) cost += cell_cost(r, k, &look);
            if (cost <= move.size()) {
                for (int k = col; k < c; ++k) draw(r, k);
                return;
            }
        }
        *out += move;
        row = r;
        col = c;
    }
};

bool cursor_on_screen(const TerminalScreen* s) {
    return !(s->cursor_start & 0x20) && s->cursor_row >= 0 && s->cursor_row < TERMINAL_ROWS && s->cursor_col >= 0 &&
           s->cursor_col < TERMINAL_COLUMNS;
}

// DECSCUSR: 1 a blinking block, 3 a blinking underline, as the PC's cursor
// blinks.
int cursor_style(const TerminalScreen* s) {
    int height = s->mode == 7 ? 14 : 8;
    int covered = (s->cursor_end & 0x1F) - (s->cursor_start & 0x1F) + 1;
    return covered * 2 > height ? 1 : 3;
}

}  // namespace

std::string screen_attribute_change(int mode, int from, uint8_t to) {
    if (from < 0) {
        bool visible;
        return "\x1b[" + screen_attribute_sgr(mode, to, &visible) + "m";
    }
    return style_change(mode, style_of(mode, static_cast<uint8_t>(from)), style_of(mode, to));
}

// Builds the output and updates the record of the terminal as if it had been sent, so the caller
// must write all of it or clear shown_valid. The order matters: buffer, erase, changed cells, then
// cursor shape, position and visibility.
std::string screen_render(TerminalScreen* s) {
    std::string out;
    if (!s->entered) return out;
    if (!s->on_alternate) {
        out += ENTER_SEQUENCE;
        s->on_alternate = true;
        s->shown_valid = false;
        s->terminal_cursor_known = false;
    }
    bool full = !s->shown_valid;
    // The look, and unless the screen is cleared below the position too, starts unknown at each
    // render, so the first changed cell brings its own move and whole attribute.
    Painter p{s, &out, -1, -1, -1};
    if (full) {
        out += CLEAR_SEQUENCE;
        p.row = p.col = 0;
    }
    bool hidden_for_drawing = false;
    for (int row = 0; row < TERMINAL_ROWS; row++) {
        for (int col = 0; col < TERMINAL_COLUMNS; col++) {
            unsigned i = static_cast<unsigned>((row * TERMINAL_COLUMNS + col) * 2);
            if (!full && s->shown[i] == s->memory[i] && s->shown[i + 1] == s->memory[i + 1]) continue;
            // The cursor is hidden once, before the first changed cell, so it is not seen running
            // over the screen; an unchanged screen sends nothing here.
            if (!hidden_for_drawing && (!s->terminal_cursor_known || s->terminal_cursor_visible)) {
                out += "\x1b[?25l";
                s->terminal_cursor_known = true;
                s->terminal_cursor_visible = false;
            }
            hidden_for_drawing = true;
            p.reach(row, col);
            p.draw(row, col);
        }
    }
    s->shown_valid = true;
    if (hidden_for_drawing) {
        // After the last column this is -1, which matches no cursor position on the screen and so
        // forces a move below.
        s->terminal_row = p.row;
        s->terminal_col = p.col;
    }
    if (cursor_on_screen(s)) {
        int style = cursor_style(s);
        if (style != s->terminal_cursor_style) {
            out += "\x1b[" + std::to_string(style) + " q";
            s->terminal_cursor_style = style;
        }
        if (s->terminal_row != s->cursor_row || s->terminal_col != s->cursor_col) {
            move_to(&out, s->cursor_row, s->cursor_col);
            s->terminal_row = s->cursor_row;
            s->terminal_col = s->cursor_col;
        }
        if (!s->terminal_cursor_known || !s->terminal_cursor_visible) {
            out += "\x1b[?25h";
            s->terminal_cursor_known = true;
            s->terminal_cursor_visible = true;
        }
    } else if (!s->terminal_cursor_known || s->terminal_cursor_visible) {
        out += "\x1b[?25l";
        s->terminal_cursor_known = true;
        s->terminal_cursor_visible = false;
    }
    s->cursor_dirty = false;
    return out;
}

void screen_flush(TerminalScreen* s) {
    std::string out = screen_render(s);
    // What did not reach the terminal is sent again, whole, next time.
    if (!out.empty() && !write_all(s->fd, out.data(), out.size())) s->shown_valid = false;
}

// Forgets all that was known of the terminal but keeps `memory`, so a later store or cursor move
// enters the alternate buffer again and redraws all. Style 0 is never one cursor_style gives, so
// the shape is sent again too.
void screen_leave(TerminalScreen* s) {
    if (s->on_alternate) (void)write_all(s->fd, SCREEN_LEAVE_SEQUENCE, std::strlen(SCREEN_LEAVE_SEQUENCE));
    s->entered = false;
    s->on_alternate = false;
    s->shown_valid = false;
    s->terminal_cursor_known = false;
    s->terminal_cursor_style = 0;
    s->terminal_row = s->terminal_col = -1;
}
