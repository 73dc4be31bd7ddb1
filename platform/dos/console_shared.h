// What the console's two owners ask of each other: standard output and
// error (console_output.cpp) and the DOS key stream (key_stream.cpp).  The
// output answers a cursor position request into the key stream and makes a
// break check before each character; the key stream sends held output
// before it reads.  Inside the DOS layer only.
#pragma once

#include <cstddef>

#include "dos/console.h"

void console_output_setup(const ConsoleSetup& setup);
bool console_output_on_terminal(ConsoleStream stream);  // output or error
// Text output (DOS_TEXT=utf8) sends the lines it holds unfinished, as they
// stand; `at_end`, without their trailing blanks.
void console_send_text_lines(bool at_end);

void key_stream_setup(const ConsoleSetup& setup);
bool key_stream_on_terminal();
// Bytes the console made (the answer to a cursor position request), read
// before anything of the input.
void key_stream_add_report(const char* bytes, size_t count);
// DOS's break check of a character output: a Ctrl-C at the head of the
// input is taken and ends the program.
void key_stream_output_break_check();
