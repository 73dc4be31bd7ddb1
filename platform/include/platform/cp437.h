// Code page 437: the PC's character set, and its glyphs in Unicode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The Unicode code point of the glyph the PC shows for `byte` on its text
// screen (01h-1Fh and 7Fh as the symbols of the character ROM; 00h a blank).
uint32_t cp437_glyph(uint8_t byte);

// The UTF-8 form of that glyph: 1 to 3 bytes written to `out`, count returned.
size_t cp437_utf8(uint8_t byte, char out[4]);

// The byte 80h-FFh whose glyph is `code_point`, or -1 when the code page has
// none there.
int cp437_from_unicode(uint32_t code_point);

// `text` in code page 437 when it is valid UTF-8 whose every character the
// code page has; false (and `out` untouched) otherwise.
bool cp437_from_utf8(const std::string& text, std::string* out);

// Host text (UTF-8, as paths and names are) for a program to write to the
// DOS console: each character the code page has as its byte, each control
// character and every other character, or a byte that is no UTF-8, as '?'.
std::string cp437_shown_host_text(const std::string& text);
