// The name part of RX's file spec as a pattern: the 11-byte directory form
// that the erased entries of the directory are matched against.
#pragma once

#include <cstdint>

// The 11 bytes of a name in directory form: 8 name bytes, 3 extension bytes.
constexpr int NAME_FORM_BYTES = 11;

// The 11-byte directory form of a file name text: '*' fills the rest of its
// field with '?', a-z are upper-cased, missing characters are blanks.
void make_name_pattern(const char* name, uint8_t pattern[NAME_FORM_BYTES]);

// 1 when every byte of `pattern` is '?' or equal to the byte of `name`.
int name_matches(const uint8_t pattern[NAME_FORM_BYTES], const uint8_t* name);
