// 8.3 names in the 11-byte form of a FAT directory entry.
#pragma once

#include <cstdint>
#include <string>

// The 11-byte form of one path component ("README.TXT" gives "README  TXT").
// False when the component is no valid 8.3 name: empty, more than 8 + 3
// characters, a second '.', or a character DOS does not allow in names
// (blank, control characters and " * + , . / : ; < = > ? [ \ ] |).
// Lower-case letters are taken as upper case; a first byte E5h is stored
// as 05h.
[[nodiscard]] bool make_name11(const std::string& component, uint8_t out[11]);

// "NAME.EXT" (no '.' without an extension), upper case, zero-terminated.
void name11_text(const uint8_t name[11], char out[13]);

// The DOS search match: each '?' of the pattern matches any byte, every
// other byte must be equal (letters in either case).
bool name11_matches(const uint8_t name[11], const char pattern[11]);

// Two 11-byte forms name the same entry.
bool name11_equal(const uint8_t a[11], const uint8_t b[11]);
