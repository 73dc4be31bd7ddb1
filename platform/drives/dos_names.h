// DOS file names: the characters a name may hold, the 11-byte form that
// searches match on ("NAME    EXT"), wildcards, and the 8.3 text form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// An upper-case character that DOS allows in a name: A-Z, 0-9,
// ! # $ % & ' ( ) - @ ^ _ ` { } ~ and the bytes 80h-FFh.
bool dos_name_char(uint8_t c);

// Turns one path component ("README.TXT", "*.*", ".", "..") into its 11-byte
// form.  The text must already be upper case.  With `wildcards` a '*' fills
// the rest of its part with '?' and '?' stands as itself; without, either is
// refused.  Gives false for a component that is no DOS name (empty, more
// than 8 + 3 characters, a second dot, a character DOS does not allow).
[[nodiscard]] bool dos_name_to_fcb(const char* text, size_t length, bool wildcards, char fcb[11]);

// The 8.3 text of an 11-byte form: "NAME.EXT", or "NAME" when the extension
// is blank, zero-terminated.
void dos_fcb_to_name(const char fcb[11], char name[13]);

// A search pattern against an 11-byte name: '?' matches any byte, blanks
// included.
bool dos_fcb_match(const char pattern[11], const char fcb[11]);

// A host name that is a valid 8.3 name once upper-cased: 1-8 allowed ASCII
// characters, and optionally a dot and 1-3 more.  `upper` receives it.
bool host_name_is_dos_name(const std::string& host, std::string* upper);

// The alias of a host name that is no 8.3 name, for the suffix number `k`:
// up to 2 allowed characters of the name, 4 hexadecimal digits of a hash of
// the whole host name, '~' and k, and '.' with the first 3 allowed characters
// of the last extension.  The part before the dot is cut so that it stays
// within 8 characters.  Empty when k does not fit.
std::string host_name_alias(const std::string& host, unsigned k);
