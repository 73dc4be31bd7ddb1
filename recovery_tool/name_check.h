// Whether a first character may be given back to an erased entry: the
// characters a DOS name may begin with, and the names already taken in the
// directory, kept in a set that grows with each entry given back.
#pragma once

#include <cstdint>

// 1 for 21h to FFh except 7Fh, the wildcards * and ? and the 14 characters
// ."/\[]:|<>+=;, that no DOS name may begin with or hold; else 0.
int valid_first_char(uint8_t c);

// The 11-byte name that entry `index` would get with `candidate` (upper-cased
// a-z) as its first character: the rest as its display name gives it back,
// blank padded.
void restored_name_form(const uint8_t* entries, uint16_t index, uint8_t candidate, uint8_t form[11]);

// The 11-byte names of a directory's entries up to its end (the first entry
// whose first byte is 00h), volume labels and long-name entries left out:
// an open-addressed table with room for twice as many names as it holds.
struct NameSet {
    uint8_t* names;  // `slots` names of 11 bytes; a slot whose first byte is 00h is empty
    uint32_t slots;  // a power of two
};

// The names of the directory (`count` entries of 32 bytes); false when
// there is no memory for them.
[[nodiscard]] bool make_name_set(NameSet* set, const uint8_t* entries, uint16_t count);
void release_name_set(NameSet* set);
// Adds the name entry `index` now has (after it was given back).
void add_entry_name(NameSet* set, const uint8_t* entries, uint16_t index);

// 1 when an entry of the directory other than a volume label already has
// the name that entry `index` would get with `candidate` (an erased entry
// with E5h and the same rest of the name counts, so that E5h is never
// taken as a first character: it would leave the entry erased).
int name_in_use(const NameSet& set, const uint8_t* entries, uint16_t index, uint8_t candidate);

// The first of 'A' to 'Z', then '0' to '9', that name_in_use finds free, or
// 0 when all 36 are taken.
uint8_t automatic_first_char(const NameSet& set, const uint8_t* entries, uint16_t index);
