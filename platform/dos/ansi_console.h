// What a program's console output becomes on a terminal: the DOS console
// with its ANSI driver, over a terminal that understands far more.
//
// Bytes 80h-FFh and the control bytes DOS does not act on show as their code
// page 437 glyphs (in UTF-8); bell, backspace, tab, line feed and return act
// as on DOS.  An ESC sequence that the ANSI console driver understood is
// translated for the terminal:
//
//   ESC [ r ; c H, ESC [ r ; c f    cursor to row r, column c (from 1)
//   ESC [ n A, B, C, D              cursor up, down, right, left by n
//   ESC [ s, ESC [ u                save and restore the cursor position
//   ESC [ 2 J                       erase the display, cursor home
//   ESC [ K                         erase to the end of the line
//   ESC [ p ; ... m                 attributes 0, 1, 4, 5, 7, 8, 30-37, 40-47
//   ESC [ = n h, ESC [ = n l        set and reset mode: 7 line wrap (the
//                                   video modes 0-6 and 13-19 change nothing)
//   ESC [ 6 n                       the cursor position request (the console
//                                   answers it; see console.cpp)
//
// Any other ESC sequence, and an ESC that starts none, shows as the glyph of
// ESC followed by its bytes as text, so that no byte read from a disk or a
// file (a file name, a comment) can drive the terminal: no title change, no
// reset, no key redefinition, no report.  Output that is no terminal is not
// filtered: redirected output is the program's bytes.
#pragma once

#include <cstddef>
#include <cstdint>

// The longest parameter text of a sequence the filter follows; a longer one
// is none of the driver's.
constexpr size_t ANSI_PARAMETERS_MAX = 24;

// Room for what one byte can make: a broken-off sequence shown as text and
// the byte after it.
constexpr size_t ANSI_OUTPUT_MAX = 64;

// Where the filter is in the output.
enum class AnsiState : uint8_t {
    text,          // plain text
    after_escape,  // an ESC came
    in_sequence,   // inside ESC [
};

struct AnsiFilter {
    AnsiState state = AnsiState::text;
    char prefix = 0;                            // '=' or '?' directly after ESC [, else 0
    char parameters[ANSI_PARAMETERS_MAX] = {};  // digits and ';' so far
    uint8_t length = 0;
};

// Feeds one byte of output.  Appends what the terminal is to receive to
// `out` (at most ANSI_OUTPUT_MAX bytes) and gives its count.  With
// `answers_requests`, ESC [ 6 n sets *request and sends nothing; otherwise
// it shows as text like any sequence the filter does not take.
size_t ansi_feed(AnsiFilter* filter, uint8_t byte, bool answers_requests, char* out, bool* request);

// What a sequence left unfinished shows as (the ESC glyph and its text),
// and the filter back to text; 0 when none is pending.  For the end of the
// output.  Uses nothing but the filter, so a signal handler may call it.
size_t ansi_finish(AnsiFilter* filter, char* out);
