// How RX shows an erased directory entry: its display name (with '?' for
// the lost first character) and its listing line.
#pragma once

#include <cstdint>

#include "long_name.h"
#include "utillib/text_builder.h"

// The offsets and size of a 32-byte directory entry are those of
// platform/fat_format.h (DIR_ENTRY_BYTES, DIR_ATTRIBUTE_AT ...).

// A display name: '?', up to 7 name characters, '.', up to 3 extension
// characters, and its zero.
constexpr int DISPLAY_NAME_SIZE = 13;

uint16_t dir_entry_word(const uint8_t* entry, int offset);
uint32_t dir_entry_size(const uint8_t* entry);

// '?', the name bytes 1 to 7 up to the first blank or 00h, and when the
// extension is not blank, '.' and its bytes up to the first blank or 00h.
void entry_display_name(const uint8_t* entry, char name[DISPLAY_NAME_SIZE]);

// A line end, then "   ", the display name in lower case padded to 12, the
// size in a field of 10, " bytes", the time and the date, and a line end.
// With a long name (parts not 0), two blanks and the name before the line
// end, cut to end in column 79.
void list_erased_entry(const uint8_t* entry, const LongName* long_name = nullptr);

// A carriage return, `count` blanks and a carriage return.
void clear_line(int count);

// Appends the DOS time (hh:mm with its am or pm mark), two blanks and the
// DOS date of a listing line.
void append_time_and_date(TextBuilder& line, uint16_t time, uint16_t date);

// "Press any key to continue...", a key waited for (Ctrl-C ends the run)
// and a line end: the pause after a file that is not given back.
void pause_for_key();

// The summary before the first file: "Directory of " and the resolved path,
// the file spec, the number of erased files and, when there are any, the
// number that can be given back (thousands separators, no field).  Ends the
// run (exit_after_reset) when either number is 0.
void write_scan_summary(const char* resolved, const char* file_part, uint32_t erased, uint32_t revivable);
