// exFAT directory entry sets: a file entry (85h), its stream extension
// (C0h) and its file-name entries (C1h), read from and written to their
// 32-byte form with the set checksum and the name hash; names between
// UTF-16, UTF-8 (the form aliases are made from) and the DOS code page;
// time stamps between exFAT's form and DOS local time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/exfat_format.h"

// What a file's entry set says, as this drive uses it.
struct ExfatSet {
    uint8_t count = 0;  // entries of the set, the file entry included
    uint16_t attributes = 0;
    uint32_t created = 0;  // exFAT time stamps: DOS date << 16 | DOS time
    uint32_t modified = 0;
    uint32_t accessed = 0;
    uint8_t created_10ms = 0;
    uint8_t modified_10ms = 0;
    uint8_t created_utc = 0;  // bit 7: the offset is valid; bits 0-6 quarter hours, signed
    uint8_t modified_utc = 0;
    uint8_t accessed_utc = 0;
    uint8_t flags = EXFAT_ALLOCATION_POSSIBLE;  // of the stream: AllocationPossible, NoFatChain
    uint32_t first_cluster = 0;
    uint64_t valid_length = 0;
    uint64_t data_length = 0;
    std::u16string name;
};

// Reads the set whose `count` entries are in `entries` (the file entry
// first).  False when it is no sound set: no stream extension after the
// file entry, too few name entries for the name, a checksum that does not
// match.
[[nodiscard]] bool exfat_parse_set(const uint8_t* entries, size_t count, ExfatSet* set);

// The entries of a new set: the file entry, the stream extension and the
// name entries, checksum and hash filled in (`upper` is the name up-cased).
std::vector<uint8_t> exfat_build_set(const ExfatSet& set, const std::u16string& upper);

// Writes the attributes, times, flags, cluster and lengths of `set` into the
// `count` entries of a set read from the volume, and its checksum again;
// its name and any other entries it holds stay as they are.
void exfat_patch_set(uint8_t* entries, size_t count, const ExfatSet& set);

// The entries a name needs: the file entry, the stream, its name entries.
inline uint32_t exfat_set_entries(size_t name_units) {
    return 2 + static_cast<uint32_t>((name_units + EXFAT_NAME_UNITS - 1) / EXFAT_NAME_UNITS);
}

// A name's UTF-8 text (unpaired surrogates written as three bytes each, so
// that every name gives one text and its own alias).
std::string exfat_name_utf8(const std::u16string& name);

// The UTF-16 name of a DOS name (code page 437).
std::u16string exfat_name_from_dos(const std::string& dos);

// The DOS local time and date of an exFAT time stamp and its UTC offset
// byte, and the stamp and offset byte of a DOS local time.
void exfat_stamp_to_dos(uint32_t stamp, uint8_t utc, uint16_t* time, uint16_t* date);
void exfat_stamp_from_dos(uint16_t time, uint16_t date, uint32_t* stamp, uint8_t* utc);
