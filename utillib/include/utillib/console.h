// Console output and text formatting of the utilities.
//
// Ordinary output goes to standard output one character at a time through
// DOS, so that it can be redirected; the title line and the pause prompt go
// to standard error with write_handle.  Texts are zero-terminated.  The
// formatting operations append to a TextBuilder, which knows its buffer's
// size: a piece that does not fit is cut there and the builder says so.
#pragma once

#include <cstdint>

#include "utillib/text_builder.h"

// ---- Output ----
void put_char(char c);  // DOS 02h; a Ctrl-C waiting in the input ends the program
void put_text(const char* text);
void put_line_end();              // CR LF
void put_line(const char* text);  // put_text then put_line_end

// DOS 40h.  On failure the DOS error code, *written untouched; otherwise
// *written is set and the result is written - count (0: everything written).
[[nodiscard]] int16_t write_handle(uint16_t handle, const void* buffer, uint16_t count, uint16_t* written);

constexpr uint16_t STDERR_HANDLE = 2;

// The text to standard error in one write_handle; a failure there has no
// place left to be told and is not reported.
void write_error_text(const char* text);

// ---- Texts ----
int16_t text_length(const char* text);
// Reverses the first `count` characters of `text` in place.
void reverse_text(char* text, int16_t count);
void upper_char(char* c);  // 'a'-'z' to 'A'-'Z'; every other byte stays
void upper_text(char* text);
void lower_char(char* c);                         // 'A'-'Z' to 'a'-'z'
void lower_copy(const char* source, char* dest);  // copy with 'A'-'Z' lowered, terminated

// ---- Numbers and times ----

// Width codes of number_text: -1 no commas; 100 + w gives "no" for 0; a width
// outside 0 to 20 means none.  A value too wide for its width keeps its
// lowest digits (1987 in width 2 is "87").  At most 21 bytes are appended.
constexpr int16_t NO_COMMAS = -1;
constexpr int16_t WIDTH_NO_FOR_ZERO = 100;
void number_text(TextBuilder& out, uint16_t value, int16_t width_code);

// Commas always; a width of 0 to 20, anything else none.  A value too wide
// for its width fills the field with '*'.  At most 21 bytes are appended.
void long_number_text(TextBuilder& out, uint32_t value, int16_t width);

// A figure in a field of `width` (0 to 20; commas, right-aligned): as
// long_number_text gives it when it fits and leaves a blank (or the start
// of the text) before it.  A figure that does not, which only volumes and
// files larger than DOS 3.30's make, is written whole and widens the line,
// after one blank where it would touch the text before it.  At most
// FIGURE_TEXT_MAX bytes are appended, the zero included.
constexpr int16_t FIGURE_TEXT_MAX = 28;
void figure_text(TextBuilder& out, uint64_t value, int16_t width);

// "1:05 pm", or padded to 8 characters (" 1:05 pm").  The result is a shared
// buffer that the next call overwrites.
const char* time_text(uint16_t hour, uint16_t minute, int padded);
