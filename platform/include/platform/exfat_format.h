// The on-disk format of an exFAT volume, as both sides of the drive boundary
// read it: the fields of the boot sector and its checksum, the values of a
// FAT entry, the directory entry types with the in-use bit, the fields of
// the file, stream extension, file-name, bitmap, up-case and label entries,
// the set checksum, the name hash and the up-case table's stored form.
//
// A format header: constants, offsets and small pure functions over bytes
// already in memory.  It reads no disk and calls nothing of the host; what a
// side checks of a volume and how it holds it in memory is that side's own.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- The boot region ----

// The main boot region is the first 12 sectors; the backup the next 12.
// Sector 11 of each repeats, word by word, the checksum of the 11 before it.
constexpr uint32_t EXFAT_BOOT_SECTORS = 12;
constexpr uint32_t EXFAT_CHECKSUM_SECTOR = 11;
constexpr uint32_t EXFAT_BOTH_BOOT_REGIONS = 2 * EXFAT_BOOT_SECTORS;

// The fields of the boot sector: offset in its bytes.
constexpr uint32_t EXFAT_BOOT_NAME_AT = 3;  // "EXFAT   "
constexpr uint32_t EXFAT_BOOT_NAME_BYTES = 8;
constexpr uint32_t EXFAT_ZERO_FIRST_AT = 11;  // 11 to 63: zero
constexpr uint32_t EXFAT_ZERO_END_AT = 64;
constexpr uint32_t EXFAT_VOLUME_LENGTH_AT = 72;  // 64 bits, in sectors
constexpr uint32_t EXFAT_FAT_OFFSET_AT = 80;
constexpr uint32_t EXFAT_FAT_LENGTH_AT = 84;
constexpr uint32_t EXFAT_HEAP_OFFSET_AT = 88;  // the first sector of cluster 2
constexpr uint32_t EXFAT_CLUSTER_COUNT_AT = 92;
constexpr uint32_t EXFAT_ROOT_CLUSTER_AT = 96;
constexpr uint32_t EXFAT_REVISION_MINOR_AT = 104;
constexpr uint32_t EXFAT_REVISION_MAJOR_AT = 105;
constexpr uint32_t EXFAT_VOLUME_FLAGS_AT = 106;  // a 16-bit field
constexpr uint32_t EXFAT_SECTOR_SHIFT_AT = 108;
constexpr uint32_t EXFAT_CLUSTER_SHIFT_AT = 109;   // sectors per cluster, as a shift
constexpr uint32_t EXFAT_FAT_COUNT_AT = 110;       // 1, or 2 for TexFAT
constexpr uint32_t EXFAT_PERCENT_IN_USE_AT = 112;  // FFh when not known
constexpr uint32_t EXFAT_SIGNATURE_AT = 510;       // 55h AAh

// The volume flags: the FAT and bitmap in use (0 or 1), and the volume left
// in use.
constexpr uint16_t EXFAT_FLAG_ACTIVE_FAT = 0x0001;
constexpr uint16_t EXFAT_FLAG_DIRTY = 0x0002;

// Sectors of 512 to 4,096 bytes; clusters of at most 32 MB; cluster numbers
// from 2 to at most FFFFFFF6h.
constexpr uint32_t EXFAT_MIN_SECTOR_SHIFT = 9;
constexpr uint32_t EXFAT_MAX_SECTOR_SHIFT = 12;
constexpr uint32_t EXFAT_MAX_CLUSTER_SHIFT = 25;  // of bytes: sector and cluster shifts together
constexpr uint32_t EXFAT_MAX_CLUSTER_COUNT = 0xFFFFFFF5u;

// The boot checksum of a boot region's first `bytes` bytes (its first 11
// sectors), leaving out the volume flags and percent in use, the two fields
// a running system changes.
inline uint32_t exfat_boot_checksum(const uint8_t* region, size_t bytes) {
    uint32_t sum = 0;
    for (size_t i = 0; i < bytes; i++) {
        if (i == EXFAT_VOLUME_FLAGS_AT || i == EXFAT_VOLUME_FLAGS_AT + 1 || i == EXFAT_PERCENT_IN_USE_AT) {
            continue;
        }
        sum = ((sum & 1) ? 0x80000000u : 0) + (sum >> 1) + region[i];
    }
    return sum;
}

// ---- FAT entries ----

constexpr uint32_t EXFAT_FAT_END = 0xFFFFFFFFu;
constexpr uint32_t EXFAT_FAT_BAD = 0xFFFFFFF7u;
constexpr uint32_t EXFAT_FAT_MEDIA = 0xFFFFFFF8u;  // entry 0

// ---- Directory entries ----

constexpr uint32_t EXFAT_ENTRY_BYTES = 32;

// The type byte: the in-use bit and the types this system knows.  A type
// with bit 6 set is a secondary entry of the set before it.
constexpr uint8_t EXFAT_ENTRY_END = 0x00;  // this and every later entry is free
constexpr uint8_t EXFAT_IN_USE = 0x80;
constexpr uint8_t EXFAT_SECONDARY = 0x40;
constexpr uint8_t EXFAT_ENTRY_BITMAP = 0x81;
constexpr uint8_t EXFAT_ENTRY_UPCASE = 0x82;
constexpr uint8_t EXFAT_ENTRY_LABEL = 0x83;
constexpr uint8_t EXFAT_ENTRY_FILE = 0x85;
constexpr uint8_t EXFAT_ENTRY_GUID = 0xA0;
constexpr uint8_t EXFAT_ENTRY_STREAM = 0xC0;
constexpr uint8_t EXFAT_ENTRY_NAME = 0xC1;

// The file entry: the count of secondaries, the set checksum over the whole
// set, the attributes (the DOS_ATTR_... bits), the three time stamps (DOS
// date << 16 | DOS time), their 10 ms parts and UTC offsets.
constexpr uint32_t EXFAT_SET_COUNT_AT = 1;
constexpr uint32_t EXFAT_SET_CHECKSUM_AT = 2;
constexpr uint32_t EXFAT_FILE_ATTRIBUTES_AT = 4;
constexpr uint32_t EXFAT_FILE_CREATED_AT = 8;
constexpr uint32_t EXFAT_FILE_MODIFIED_AT = 12;
constexpr uint32_t EXFAT_FILE_ACCESSED_AT = 16;
constexpr uint32_t EXFAT_FILE_CREATED_10MS_AT = 20;
constexpr uint32_t EXFAT_FILE_MODIFIED_10MS_AT = 21;
constexpr uint32_t EXFAT_FILE_CREATED_UTC_AT = 22;
constexpr uint32_t EXFAT_FILE_MODIFIED_UTC_AT = 23;
constexpr uint32_t EXFAT_FILE_ACCESSED_UTC_AT = 24;

// The stream extension: its flags, the name's length in UTF-16 units, the
// name hash, the valid length, the first cluster and the length.
constexpr uint32_t EXFAT_STREAM_FLAGS_AT = 1;
constexpr uint32_t EXFAT_STREAM_NAME_LENGTH_AT = 3;
constexpr uint32_t EXFAT_STREAM_NAME_HASH_AT = 4;
constexpr uint32_t EXFAT_STREAM_VALID_LENGTH_AT = 8;  // 64 bits
constexpr uint32_t EXFAT_STREAM_FIRST_CLUSTER_AT = 20;
constexpr uint32_t EXFAT_STREAM_DATA_LENGTH_AT = 24;  // 64 bits
constexpr uint8_t EXFAT_ALLOCATION_POSSIBLE = 0x01;
constexpr uint8_t EXFAT_NO_FAT_CHAIN = 0x02;  // the clusters follow each other; the FAT is not read

// A file-name entry: 15 UTF-16 units from offset 2; a name of 255 units at
// most, so a set of 19 entries at most (the file entry, the stream, 17 names).
constexpr uint32_t EXFAT_NAME_UNITS_AT = 2;
constexpr uint32_t EXFAT_NAME_UNITS = 15;
constexpr uint32_t EXFAT_MAX_NAME = 255;
constexpr uint32_t EXFAT_MAX_SET = 19;

// The bitmap and up-case entries of the root: the bitmap's flags (bit 0:
// which FAT it goes with), the up-case table's checksum, and of both the
// first cluster and length.
constexpr uint32_t EXFAT_BITMAP_FLAGS_AT = 1;
constexpr uint32_t EXFAT_UPCASE_CHECKSUM_AT = 4;
constexpr uint32_t EXFAT_SYSTEM_FIRST_CLUSTER_AT = 20;
constexpr uint32_t EXFAT_SYSTEM_LENGTH_AT = 24;  // 64 bits, in bytes

// The label entry: its length in UTF-16 units (11 at most) and the units.
constexpr uint32_t EXFAT_LABEL_LENGTH_AT = 1;
constexpr uint32_t EXFAT_LABEL_UNITS_AT = 2;
constexpr uint32_t EXFAT_LABEL_UNITS = 11;

// The set checksum of the `count` entries of a set (the file entry first),
// leaving out the checksum field.  `as_in_use` takes the in-use bit of each
// entry's type as set, as the set was when its checksum was written, for a
// set since erased.
inline uint16_t exfat_set_checksum(const uint8_t* entries, size_t count, bool as_in_use = false) {
    uint16_t sum = 0;
    for (size_t i = 0; i < count * EXFAT_ENTRY_BYTES; i++) {
        if (i == EXFAT_SET_CHECKSUM_AT || i == EXFAT_SET_CHECKSUM_AT + 1) {
            continue;
        }
        uint8_t b = entries[i];
        if (as_in_use && i % EXFAT_ENTRY_BYTES == 0) {
            b = static_cast<uint8_t>(b | EXFAT_IN_USE);
        }
        sum = static_cast<uint16_t>(((sum & 1) ? 0x8000 : 0) + (sum >> 1) + b);
    }
    return sum;
}

// The name hash of the `units` UTF-16 units of a name already up-cased.
inline uint16_t exfat_name_hash(const char16_t* upper, size_t units) {
    uint16_t hash = 0;
    for (size_t i = 0; i < units; i++) {
        uint8_t bytes[2] = {static_cast<uint8_t>(upper[i] & 0xFF), static_cast<uint8_t>(upper[i] >> 8)};
        for (uint8_t b : bytes) {
            hash = static_cast<uint16_t>(((hash & 1) ? 0x8000 : 0) + (hash >> 1) + b);
        }
    }
    return hash;
}

// ---- The up-case table ----

// 65,536 units at most, stored as the up-case of each unit in turn, where
// FFFFh and a count stand for that many units that are their own up-case;
// checked by the checksum of its stored bytes.
constexpr uint32_t EXFAT_UPCASE_UNITS = 65536;
constexpr uint64_t EXFAT_MAX_UPCASE_BYTES = 2 * 65536 + 2 * 65536;  // a table, compressed or not

inline uint32_t exfat_table_checksum(const uint8_t* bytes, size_t count) {
    uint32_t sum = 0;
    for (size_t i = 0; i < count; i++) {
        sum = ((sum & 1) ? 0x80000000u : 0) + (sum >> 1) + bytes[i];
    }
    return sum;
}

// The table of EXFAT_UPCASE_UNITS units at `table` from the `bytes` bytes
// of its stored form: each unit its own up-case unless the table says else.
inline void exfat_expand_upcase(const uint8_t* raw, size_t bytes, uint16_t* table) {
    for (uint32_t c = 0; c < EXFAT_UPCASE_UNITS; c++) {
        table[c] = static_cast<uint16_t>(c);
    }
    uint32_t code = 0;
    for (size_t i = 0; i + 1 < bytes && code < EXFAT_UPCASE_UNITS; i += 2) {
        uint16_t value = static_cast<uint16_t>(raw[i] | raw[i + 1] << 8);
        if (value == 0xFFFF && i + 3 < bytes) {
            code += static_cast<uint32_t>(raw[i + 2] | raw[i + 3] << 8);  // a run of units that are their own
            i += 2;
            continue;
        }
        table[code++] = value;
    }
}
