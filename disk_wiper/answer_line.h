// The answer line of the disk wiper's question: a short text typed without
// DOS's line editor.
#pragma once

#include <cstdint>

// Reads keys without echo until Enter (from a pipe, a line feed too) and
// keeps at most `max_length` characters in `text` (which holds max_length + 1 bytes), zero-terminated;
// gives the number kept.  Each kept key is written as it is typed; a key
// beyond the maximum and an extended key sound the bell and are dropped;
// Backspace takes the last character back (backspace, blank, backspace on
// the screen); Ctrl-C writes a line end and ends the program through the
// program's exit routine with the current exit code.
int16_t read_answer_line(char* text, int16_t max_length);
