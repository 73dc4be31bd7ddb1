// The display name and listing line of an erased entry.
#include "entry_listing.h"

#include "platform/little_endian.h"
#include "utillib/calendar.h"
#include "utillib/console.h"
#include "utillib/frame.h"
#include "utillib/keyboard.h"

uint16_t dir_entry_word(const uint8_t* entry, int offset) { return get_le16(entry + offset); }

uint32_t dir_entry_size(const uint8_t* entry) { return get_le32(entry + DIR_SIZE_AT); }

void entry_display_name(const uint8_t* entry, char name[DISPLAY_NAME_SIZE]) {
    int length = 0;
    // Erasing overwrites byte 0 of the entry with the erased mark, so the first character is lost.
    // The bytes "EPORT  TXT" after it give "?EPORT.TXT"; the longest name takes 1 + 7 + 1 + 3
    // characters and the zero, which fills DISPLAY_NAME_SIZE.
    name[length++] = '?';
    for (int i = 1; i < 8 && entry[i] != ' ' && entry[i] != 0; ++i) name[length++] = static_cast<char>(entry[i]);
    if (entry[8] != ' ' && entry[8] != 0) {
        name[length++] = '.';
        for (int i = 8; i < 11 && entry[i] != ' ' && entry[i] != 0; ++i) name[length++] = static_cast<char>(entry[i]);
    }
    name[length] = '\0';
}

void list_erased_entry(const uint8_t* entry, const LongName* long_name) {
    char name[DISPLAY_NAME_SIZE];
    entry_display_name(entry, name);

    // 3 + 12 + 10 + 6 + 2 + 8 + 2 + 13 characters.
    char lowered[DISPLAY_NAME_SIZE];
    lower_copy(name, lowered);
    char text_line[64];
    TextBuilder line(text_line);
    line.append("   ");
    line.append(lowered);
    line.pad_to(3 + 12);
    figure_text(line, dir_entry_size(entry), 10);
    line.append(" bytes  ");

    append_time_and_date(line, dir_entry_word(entry, DIR_TIME_AT), dir_entry_word(entry, DIR_DATE_AT));

    put_line_end();
    put_text(line.text());
    if (long_name != nullptr && long_name->parts != 0) {
        constexpr int LAST_COLUMN = 79;
        char text[LAST_COLUMN + 1];
        // The 2 is for the blanks before the long name. After a line of 56 characters the room is
        // 79 - 2 - 56 = 21, and 22 is passed on to count the closing zero as well. With room for 4
        // characters or fewer the long name is left out.
        int room = LAST_COLUMN - 2 - line.length();
        if (room > 4) {
            long_name_text(*long_name, text, room + 1);
            put_text("  ");
            put_text(text);
        }
    }
    put_line_end();
}

void clear_line(int count) {
    // The blanks overwrite the old text and the second carriage return goes back to column 0.
    // `count` must stay below the screen width, or the blanks wrap and the cursor ends up a line
    // lower.
    put_char('\r');
    for (int i = 0; i < count; ++i) put_char(' ');
    put_char('\r');
}

void append_time_and_date(TextBuilder& line, uint16_t time, uint16_t date) {
    // Hour, minute and two-second units are packed in 5, 6 and 5 bits; the last are not shown.
    // 28064 gives 13 and 45.
    line.append(time_text(static_cast<uint16_t>(time / 2048), static_cast<uint16_t>((time / 32) % 64), 1));
    line.append("  ");
    // Passed as month, day, year: 22639 gives 3, 15 and 44 + 1980 = 2024.
    date_text(line, static_cast<int16_t>((date / 32) % 16), static_cast<int16_t>(date % 32),
              static_cast<int16_t>(date / 512 + 1980));
}

void pause_for_key() {
    put_text("Press any key to continue...");
    // Flushed before the read, so that a key typed ahead does not end the pause unseen.
    flush_keyboard();
    Key key = read_key();
    if (!key.extended && key.code == KEY_CTRL_C) {
        put_line_end();
        exit_after_reset();
    }
    put_line_end();
}

namespace {

void put_count_line(const char* label, uint32_t count) {
    char number[24];
    TextBuilder out(number);
    long_number_text(out, count, 0);
    put_text(label);
    put_line(out.text());
}

}  // namespace

void write_scan_summary(const char* resolved, const char* file_part, uint32_t erased, uint32_t revivable) {
    put_text("Directory of ");
    put_line(resolved);
    put_text("   Erased file specification: ");
    put_line(file_part);
    put_count_line("   Number of erased files: ", erased);
    // With no erased files the second count is not written. A caller that gets control back has at
    // least one entry to restore.
    if (erased == 0) exit_after_reset();
    put_count_line("   Number that can be Revivexed: ", revivable);
    if (revivable == 0) exit_after_reset();
}
