// Whether a first character may be given back to an erased entry: the
// characters a DOS name may begin with, and the names already taken in the
// directory.
#pragma once

#include <cstdint>

// 1 for 21h to FFh except the 14 characters ."/\[]:|<>+=;, ; else 0.
int valid_first_char(uint8_t c);

// The 11-byte name that entry `index` would get with `candidate` (upper-cased
// a-z) as its first character: the rest as its display name gives it back,
// blank padded.
void restored_name_form(const uint8_t* entries, uint16_t index, uint8_t candidate, uint8_t form[11]);

// 1 when an entry of the directory (`count` entries of 32 bytes) other than
// a volume label already has the name that entry `index` would get with
// `candidate`.  The look ends at the first entry whose first byte is 00h
// (the end of the directory); long-name entries (attribute 0Fh) are passed
// over.
int name_in_use(const uint8_t* entries, uint16_t count, uint16_t index, uint8_t candidate);

// One look at the directory for all candidates at once: used[b] becomes 1
// for every first byte b of an entry (no volume label, no long-name entry,
// before the end of the directory) whose other 10 name bytes are those that
// entry `index` would get; every other used[] byte becomes 0.
void first_chars_in_use(const uint8_t* entries, uint16_t count, uint16_t index, uint8_t used[256]);

// The first of 'A' to 'Z', then '0' to '9', that name_in_use finds free, or
// 0 when all 36 are taken.
uint8_t automatic_first_char(const uint8_t* entries, uint16_t count, uint16_t index);
