// The long name of an erased entry.  When a file with a long name is
// erased, its long-name entries, which lie directly before its short entry,
// keep the name: only their first byte, the part's ordinal, becomes E5h.
// Their checksum is over the 11 bytes of the short name, so it also tells
// the short name's lost first character.  This module finds such a run,
// checks it, shows the name and gives the entries their ordinals back in
// memory; writing them is the restoration's.  Live long names are kept in a
// set so that a name given back never doubles one the directory has.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>

#include "platform/fat_format.h"

constexpr int LONG_NAME_MAX_PARTS = 20;
constexpr int LONG_NAME_MAX_UNITS = 255;

struct LongName {
    uint16_t parts;   // long-name entries before the short entry; 0: no long name
    uint16_t length;  // UTF-16 units of the name
    uint16_t units[LONG_NAME_MAX_PARTS * LONG_NAME_PART_UNITS];
    uint8_t first;  // the short name's first character, as the checksum gives it
};

// The checksum a long-name entry holds at offset 13 for an 11-byte short name.
uint8_t short_name_checksum(const uint8_t name[11]);

// The long name of erased entry `index` of `entries`: entries index-1,
// index-2, ... erased (E5h), attribute 0Fh, type 0, cluster word 0 and one
// checksum; the part nearest the top of the directory holds the name's end
// (the name, 0000h, then FFFFh to the part's end, or a part exactly full,
// when the name's extension must be the short name's); every other part is
// full, and no part of that checksum lies above the top one; every
// character may stand in a long name; and the checksum fits the
// short name with exactly one first character that a DOS name may begin
// with (not a-z, not E5h).  `parts` is 0 when anything of it does not check out.
void find_long_name(const uint8_t* entries, uint16_t index, LongName* name);

// The name as the console shows it: code page 437, '_' for a character it
// lacks; cut to at most `room` - 1 characters, the last three "..." when it
// is cut.
void long_name_text(const LongName& name, char* out, int room);

// Gives the long-name entries before entry `index` their ordinals back:
// 1 for the part next to the short entry, the part count with 40h for the top.
void revive_long_name(uint8_t* entries, uint16_t index, const LongName& name);

// The names of a directory's live entries, long names and short names
// (NAME.EXT) alike, folded to upper case for ASCII letters.
struct TakenLongNames {
    std::unordered_set<std::u16string> names;
};

// The names of the directory's live entries up to its end; false without memory.
[[nodiscard]] bool take_live_names(TakenLongNames* taken, const uint8_t* entries, uint16_t count);
bool long_name_taken(const TakenLongNames& taken, const LongName& name);
void add_long_name(TakenLongNames* taken, const LongName& name);
