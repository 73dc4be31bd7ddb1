// How many colours a terminal type has, from the host's terminfo database.
#pragma once

// The "colors" capability of `term` (TERM's value): a number, 0 when the
// entry has none (a terminal without colours), -1 when no entry is found
// or it cannot be read.
[[nodiscard]] int terminfo_colours(const char* term);

// The same from the bytes of a compiled entry; -1 when they are no entry.
[[nodiscard]] int terminfo_entry_colours(const unsigned char* bytes, unsigned long size);
