// The on-disk format of a FAT volume, as both sides of the drive boundary
// read it: the values a FAT entry holds at each width, the fields of a
// 32-byte directory entry and of a long-name entry, and the FSInfo sector of
// FAT32.
//
// A format header: constants and offsets only.  It reads no disk and calls
// nothing of the host; how a side holds entries in memory (widened to one
// width or kept as stored) is that side's own, defined from these values.
#pragma once

#include <cstdint>

// ---- FAT entries, as each width stores them ----

constexpr uint32_t FAT_ENTRY_FREE = 0;  // at every width

// From the first reserved value on, an entry is no cluster number: reserved,
// bad (the one value BAD) or an end of chain (END_FIRST to END; END is what
// a chain is ended with).
constexpr uint32_t FAT12_ENTRY_MASK = 0x0FFF;
constexpr uint32_t FAT12_ENTRY_RESERVED_FIRST = 0x0FF0;
constexpr uint32_t FAT12_ENTRY_BAD = 0x0FF7;
constexpr uint32_t FAT12_ENTRY_END_FIRST = 0x0FF8;
constexpr uint32_t FAT12_ENTRY_END = 0x0FFF;

constexpr uint32_t FAT16_ENTRY_MASK = 0xFFFF;
constexpr uint32_t FAT16_ENTRY_RESERVED_FIRST = 0xFFF0;
constexpr uint32_t FAT16_ENTRY_BAD = 0xFFF7;
constexpr uint32_t FAT16_ENTRY_END_FIRST = 0xFFF8;
constexpr uint32_t FAT16_ENTRY_END = 0xFFFF;

// A FAT32 entry is its low 28 bits; the upper 4 are kept as found.
constexpr uint32_t FAT32_ENTRY_MASK = 0x0FFFFFFF;
constexpr uint32_t FAT32_ENTRY_RESERVED_FIRST = 0x0FFFFFF0;
constexpr uint32_t FAT32_ENTRY_BAD = 0x0FFFFFF7;
constexpr uint32_t FAT32_ENTRY_END_FIRST = 0x0FFFFFF8;
constexpr uint32_t FAT32_ENTRY_END = 0x0FFFFFFF;

// ---- Directory entries ----

constexpr uint32_t DIR_ENTRY_BYTES = 32;

// The fields of an entry: offset in its 32 bytes.
constexpr uint32_t DIR_NAME_AT = 0;  // 8 bytes of name, 3 of extension, space padded
constexpr uint32_t DIR_NAME_BYTES = 11;
constexpr uint32_t DIR_ATTRIBUTE_AT = 11;   // the DOS_ATTR_... bits (platform/dos.h)
constexpr uint32_t DIR_CASE_AT = 12;        // lower-case flags of name and extension
constexpr uint32_t DIR_START_HIGH_AT = 20;  // FAT32: the high word of the start cluster
constexpr uint32_t DIR_TIME_AT = 22;
constexpr uint32_t DIR_DATE_AT = 24;
constexpr uint32_t DIR_START_AT = 26;  // the start cluster (its low word on FAT32)
constexpr uint32_t DIR_SIZE_AT = 28;

// First bytes of the name that mark the entry.
constexpr uint8_t DIR_ENTRY_END = 0x00;     // this and every later entry is free
constexpr uint8_t DIR_ENTRY_ERASED = 0xE5;  // an erased entry
constexpr uint8_t DIR_ENTRY_E5 = 0x05;      // stands for a name whose first byte is E5h

// A long-name entry: the attribute read-only, hidden, system and volume
// together; its first byte the part's ordinal (from 1), with LONG_NAME_LAST
// on the part that comes first in the directory; the checksum of the short
// name it belongs to at offset 13.
constexpr uint8_t DIR_ATTR_LONG_NAME = 0x0F;
constexpr uint8_t LONG_NAME_ORDINAL = 0x1F;
constexpr uint8_t LONG_NAME_LAST = 0x40;
constexpr uint32_t LONG_NAME_TYPE_AT = 12;  // 0
constexpr uint32_t LONG_NAME_CHECKSUM_AT = 13;
// The 13 UTF-16 units of a part: 5 from offset 1, 6 from 14, 2 from 28 (the
// start cluster at 26 between them is 0).
constexpr int LONG_NAME_PART_UNITS = 13;
constexpr int LONG_NAME_UNIT_AT[LONG_NAME_PART_UNITS] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};

// ---- FSInfo (FAT32) ----

// Its three signatures and where they stand, and its two figures: the count
// of free clusters and the hint of the next free one, each FSINFO_UNKNOWN
// when not known.
constexpr uint32_t FSINFO_LEAD_SIGNATURE = 0x41615252;
constexpr uint32_t FSINFO_STRUCT_SIGNATURE = 0x61417272;
constexpr uint32_t FSINFO_TRAIL_SIGNATURE = 0xAA550000;
constexpr uint32_t FSINFO_UNKNOWN = 0xFFFFFFFF;
constexpr int FSINFO_LEAD_AT = 0;
constexpr int FSINFO_STRUCT_AT = 484;
constexpr int FSINFO_FREE_COUNT_AT = 488;
constexpr int FSINFO_NEXT_FREE_AT = 492;
constexpr int FSINFO_TRAIL_AT = 508;
