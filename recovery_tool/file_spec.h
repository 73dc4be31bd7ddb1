// The file spec of RX: completing it to a directory and a name pattern, and
// the 11-byte directory form of that pattern.
#pragma once

#include <cstdint>

// Room for a completed spec: the longest command-line word (126 characters)
// and what completion adds to it ("\*.*", or ".*" and a '*').
constexpr int RX_SPEC_SIZE = 136;

// The 11 bytes of a name in directory form: 8 name bytes, 3 extension bytes.
constexpr int NAME_FORM_BYTES = 11;

// Copies `spec` into `out` (RX_SPEC_SIZE bytes), upper-cased, and completes
// it so that its last part is a name pattern with an extension.  `*letter`
// gets the drive letter: the one the spec names (a drive that does not exist
// stops the run with "Invalid drive specification"), else the current drive.
// 0 done; 1 when the completed spec would not fit `out` (nothing is written
// then but an empty text).
int resolve_spec(const char* spec, char* out, char* letter);

// The 11-byte directory form of a file name text: '*' fills the rest of its
// field with '?', a-z are upper-cased, missing characters are blanks.
void make_name_pattern(const char* name, uint8_t pattern[NAME_FORM_BYTES]);

// 1 when every byte of `pattern` is '?' or equal to the byte of `name`.
int name_matches(const uint8_t pattern[NAME_FORM_BYTES], const uint8_t* name);
