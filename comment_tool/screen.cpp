// Cursor positioning and writing characters, through the BIOS video
// services or through ANSI sequences on standard output.
#include "screen.h"

#include <cstring>

#include "run_settings.h"
#include "shown_text.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "utillib/console.h"
#include "utillib/keyboard.h"

ScreenState screen;

namespace {

constexpr int SCREEN_COLUMNS = 80;
constexpr int SCREEN_ROWS = 25;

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
    if (row < 0 || row >= SCREEN_ROWS || col < 0 || col >= SCREEN_COLUMNS) return 0x07;
    uint8_t attribute = 0;
    machine()->video_load(static_cast<unsigned>((row * SCREEN_COLUMNS + col) * 2 + 1), &attribute, 1);
    return attribute;
}

void bios_goto(int row, int col) { machine()->set_cursor(row - 1, col - 1); }

}  // namespace

void reset_screen_state() {
    screen = ScreenState{};
    screen.normal_attr = 0x07;
    screen.reverse_attr = 0x70;
    screen.current_attr = 0x07;
}

void read_screen_attribute(bool for_editor) {
    put_char(' ');
    put_char('\b');
    if (!for_editor) return;
    uint8_t attribute = bios_attribute_at_cursor();
    screen.normal_attr = attribute;
    screen.reverse_attr = static_cast<uint8_t>((attribute << 4) | (attribute >> 4));
    screen.current_attr = attribute;
}

bool editor_screen_fits() {
    constexpr uint16_t CONSOLE_OUTPUT = 0x0082;  // a character device, the console's output
    uint16_t info = 0;
    if (dos_ioctl_device_info(1, &info) != DosError::ok || (info & CONSOLE_OUTPUT) != CONSOLE_OUTPUT) return true;
    int mode = machine()->video_mode();
    return mode == 2 || mode == 3 || mode == 7;
}

void set_position(int row, int col) {
    screen.cur_row = static_cast<uint8_t>(row);
    screen.cur_col = static_cast<uint8_t>(col);
}

void goto_row_col(int row, int col) {
    if (!run.ascii_screen) {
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

void fill_at(char c, int count) {
    if (count > 0) {
        goto_row_col(screen.cur_row, screen.cur_col);
        if (!run.ascii_screen) {
            machine()->write_char_attr(static_cast<uint8_t>(c), screen.current_attr, static_cast<unsigned>(count));
        } else {
            for (int i = 0; i < count; ++i) put_char(shown_char(c));
        }
    }
    screen.current_attr = screen.normal_attr;
}

void text_at_limited(const char* text, int limit) {
    int length = 0;
    while (length < limit && text[length] != '\0') ++length;
    if (!run.ascii_screen) {
        for (int i = 0; i < length; ++i) {
            bios_goto(screen.cur_row, screen.cur_col + i);
            machine()->write_char_attr(static_cast<uint8_t>(text[i]), screen.current_attr, 1);
        }
    } else {
        goto_row_col(screen.cur_row, screen.cur_col);
        for (int i = 0; i < length; ++i) put_char(shown_char(text[i]));
    }
    screen.cur_col = static_cast<uint8_t>(screen.cur_col + length);
    screen.current_attr = screen.normal_attr;
}

void text_at(const char* text) { text_at_limited(text, 255); }

void draw_field(int col, int row, int width, const char* text) {
    set_position(row, col);
    screen.current_attr = screen.reverse_attr;
    int length = 0;
    while (length < width && text[length] != '\0') ++length;
    text_at_limited(text, length);
    screen.current_attr = screen.reverse_attr;
    fill_at(' ', width - length);
}

void find_screen_row() {
    for (int i = 0; i < 8; ++i) put_line_end();
    int row = 0;
    if (!run.ascii_screen) {
        int col = 0;
        machine()->get_cursor(&row, &col);
    } else {
        put_char('\x1b');
        put_char('[');
        put_char('6');
        put_char('n');
        read_key();
        read_key();
        Key tens = read_key();
        Key units = read_key();
        row = (tens.code - '0') * 10 + (units.code - '0');
        flush_keyboard();
    }
    screen.box_top = static_cast<uint8_t>(row - 7);
}
