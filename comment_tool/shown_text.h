// Writing names, paths and comments that come from disks and files.
//
// A comment file or a disk image may hold any bytes.  Control characters
// (below 20h, and 7Fh) written to a console would move the cursor, ring the
// bell or start an escape sequence of the terminal, so they are shown as
// '?'; every other byte is written as it is.
#pragma once

// Writes at most `limit` characters of `text` (up to its zero), control
// characters shown as '?'.  Gives the count written.
int put_shown_text(const char* text, int limit);

// The character as it is shown.
char shown_char(char c);
