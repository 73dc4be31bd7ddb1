// Cursor positioning and writing characters, through the BIOS video
// services or through ANSI sequences on standard output.
#include "screen.h"

#include <cstring>

#include "nq_run.h"
#include "shown_text.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "utillib/console.h"
#include "utillib/keyboard.h"

namespace {

constexpr int SCREEN_COLUMNS = 80;
constexpr int SCREEN_ROWS = 25;

// For values from 0 to 65535. Commas are left out because the digits become parameters of an ANSI
// sequence.
void put_decimal(int value) {
    char digits[8];
    TextBuilder out(digits);
    number_text(out, static_cast<uint16_t>(value), NO_COMMAS);
    put_text(out.text());
}

// BIOS 10h/08h: the attribute of the character under the cursor, read from
// screen memory at the cursor's cell.
uint8_t bios_attribute_at_cursor() {
    int row = 0, col = 0;
    machine()->get_cursor(&row, &col);
    // The offset below holds only for a screen of 80 by 25, so a cursor outside it gives 07h,
    // light grey on black.
    if (row < 0 || row >= SCREEN_ROWS || col < 0 || col >= SCREEN_COLUMNS) return 0x07;
    uint8_t attribute = 0;
    // A cell is two bytes, the character and then its attribute: row 2, column 10 is cell 170,
    // with its attribute at offset 341.
    machine()->video_load(static_cast<unsigned>((row * SCREEN_COLUMNS + col) * 2 + 1), &attribute, 1);
    return attribute;
}

// Rows and columns count from 1 in this code, as in ANSI sequences, but from 0 in the machine's
// calls.
void bios_goto(int row, int col) { machine()->set_cursor(row - 1, col - 1); }

}  // namespace

// The blank and backspace come before the attribute is read, so the cell under the cursor has just
// been written and the cursor is back on it. Without for_editor the attributes in screen stay as
// they were.
void read_screen_attribute(ScreenState& screen, bool for_editor) {
    put_char(' ');
    put_char('\b');
    if (!for_editor) return;
    uint8_t attribute = bios_attribute_at_cursor();
    screen.normal_attr = attribute;
    // Swaps foreground and background: 17h becomes 71h, the cast dropping the bits shifted beyond
    // the byte.
    screen.reverse_attr = static_cast<uint8_t>((attribute << 4) | (attribute >> 4));
    screen.current_attr = attribute;
}

bool editor_screen_fits() {
    constexpr uint16_t CONSOLE_OUTPUT = 0x0082;  // a character device, the console's output
    uint16_t info = 0;
    // Output that is not the console, or cannot be queried, has no screen size to check and
    // passes.
    if (dos_ioctl_device_info(1, &info) != DosError::ok || (info & CONSOLE_OUTPUT) != CONSOLE_OUTPUT) return true;
    int mode = machine()->video_mode();
    // The text modes of 80 columns: 2 and 3 in colour, 7 in monochrome.
    return mode == 2 || mode == 3 || mode == 7;
}

// Only records the position; the cursor moves when something is drawn there.
void set_position(ScreenState& screen, int row, int col) {
    screen.cur_row = static_cast<uint8_t>(row);
    screen.cur_col = static_cast<uint8_t>(col);
}

void goto_row_col(const NqRun& nq, int row, int col) {
    if (!nq.settings.ascii_screen) {
        bios_goto(row, col);
        return;
    }
    put_char('\x1b');
    put_char('[');
    put_decimal(row);
    put_char(';');
    put_decimal(col);
    put_char('f');
}

// Draws from the recorded position but, unlike text_at_limited, does not advance it.
void fill_at(NqRun& nq, char c, int count) {
    ScreenState& screen = nq.screen;
    if (count > 0) {
        goto_row_col(nq, screen.cur_row, screen.cur_col);
        if (!nq.settings.ascii_screen) {
            machine()->write_char_attr(static_cast<uint8_t>(c), screen.current_attr, static_cast<unsigned>(count));
        } else {
            for (int i = 0; i < count; ++i) put_char(shown_char(c));
        }
    }
    // current_attr lasts for one drawing call, and is reset even when count is 0 or less and
    // nothing is drawn.
    screen.current_attr = screen.normal_attr;
}

void text_at_limited(NqRun& nq, const char* text, int limit) {
    ScreenState& screen = nq.screen;
    int length = 0;
    while (length < limit && text[length] != '\0') ++length;
    if (!nq.settings.ascii_screen) {
        for (int i = 0; i < length; ++i) {
            bios_goto(screen.cur_row, screen.cur_col + i);
            machine()->write_char_attr(static_cast<uint8_t>(text[i]), screen.current_attr, 1);
        }
    } else {
        goto_row_col(nq, screen.cur_row, screen.cur_col);
        for (int i = 0; i < length; ++i) put_char(shown_char(text[i]));
    }
    // Advancing the column lets the next call continue after this text: three characters from
    // column 10 leave it at 13.
    screen.cur_col = static_cast<uint8_t>(screen.cur_col + length);
    screen.current_attr = screen.normal_attr;
}

void text_at(NqRun& nq, const char* text) { text_at_limited(nq, text, 255); }

void draw_field(NqRun& nq, int col, int row, int width, const char* text) {
    ScreenState& screen = nq.screen;
    set_position(screen, row, col);
    screen.current_attr = screen.reverse_attr;
    int length = 0;
    while (length < width && text[length] != '\0') ++length;
    text_at_limited(nq, text, length);
    // Set again because text_at_limited has just gone back to the normal attribute. In a field of
    // 20, a text of 5 is followed by 15 reversed blanks.
    screen.current_attr = screen.reverse_attr;
    fill_at(nq, ' ', width - length);
}

void find_screen_row(NqRun& nq) {
    // The line ends scroll the screen if the cursor is near the bottom, so they must come before
    // the row is read.
    for (int i = 0; i < 8; ++i) put_line_end();
    int row = 0;
    if (!nq.settings.ascii_screen) {
        int col = 0;
        machine()->get_cursor(&row, &col);
    } else {
        put_char('\x1b');
        put_char('[');
        put_char('6');
        put_char('n');
        // The reply to the position request arrives as keystrokes. For ESC[25;01R the first two
        // reads drop ESC and '[', the next two give 25, and the flush discards the rest so that it
        // is not taken for typing.
        read_key();
        read_key();
        Key tens = read_key();
        Key units = read_key();
        row = (tens.code - '0') * 10 + (units.code - '0');
        flush_keyboard();
    }
    nq.screen.box_top = static_cast<uint8_t>(row - 7);
}
