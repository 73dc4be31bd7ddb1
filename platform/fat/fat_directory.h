// Directories of a FAT volume: the root directory's fixed region (FAT12,
// FAT16) or chain (FAT32) and the cluster chains of subdirectories, read
// entry by entry through the volume's directory cache, with the long-name
// entries that go with a short entry.
#pragma once

#include <cstdint>

#include "platform/dos.h"
#include <vector>

#include "fat/fat_volume.h"
#include "platform/fat_format.h"

constexpr uint32_t ROOT_DIRECTORY = 0;  // directory number of the root; others are their start cluster
constexpr uint32_t FAT_MAX_DIR_ENTRIES = 65536;

// The marks of an entry's first byte, the attribute of a long-name entry and
// the fields of an entry are those of platform/fat_format.h.

// Where an entry lies.
struct EntryPlace {
    uint32_t dir = 0;
    uint32_t index = 0;
    uint64_t offset = 0;  // byte offset of the entry within the volume
};

// Fields of a 32-byte entry.
inline uint8_t entry_attribute(const uint8_t* e) { return e[11]; }
// The start cluster: on FAT32 its high word is at offset 20 (on FAT12 and
// FAT16 those bytes belong to no cluster and stay as they are).
uint32_t entry_cluster(const FatLayout& layout, const uint8_t* e);
uint32_t entry_size(const uint8_t* e);
uint16_t entry_time(const uint8_t* e);
uint16_t entry_date(const uint8_t* e);
void set_entry_cluster(const FatLayout& layout, uint8_t* e, uint32_t cluster);
void set_entry_size(uint8_t* e, uint32_t size);
void set_entry_time(uint8_t* e, uint16_t time, uint16_t date);
// A live entry that names a file or directory (not erased, not a part of a
// long name, not the volume label).
bool entry_is_file_or_dir(const uint8_t* e);

// A walk through one directory's entries in disk order.  It takes one
// sector at a time and keeps its place in the cluster chain, so a whole
// walk costs one pass over the chain.  A walk holds what it read: make a
// new one after writing the directory.
struct DirWalk {
    FatVolume* volume = nullptr;
    uint32_t dir = 0;
    uint32_t index = 0;         // the entry the next step gives
    uint32_t ordinal = 0;       // position of `cluster` in the chain (subdirectories)
    uint32_t cluster = 0;       // 0 until located
    uint32_t last_cluster = 0;  // the last cluster of the chain once the end was met
    bool capped = false;        // the end was the largest directory allowed, not the chain's end
    uint64_t buffer_offset = UINT64_MAX;
    std::vector<uint8_t> buffer;  // one sector
};

void dir_walk_start(DirWalk* walk, FatVolume* volume, uint32_t dir, uint32_t index);
// The walk's position as a resume hint (index, ordinal, cluster), and a
// walk started from one.  A hint from before volume_forget must not be used.
void dir_walk_resume(DirWalk* walk, FatVolume* volume, uint32_t dir, uint32_t index, uint32_t ordinal,
                     uint32_t cluster);
// Gives the entry at walk->index and steps past it: 0; 18 when the
// directory has no more slots; DRIVE_CRITICAL when a read failed.
[[nodiscard]] DosError dir_walk_next(DirWalk* walk, uint8_t entry[32], EntryPlace* place);

// Finds the live file or directory entry with this 11-byte name, up to the
// end marker: 0, 2 when there is none, DRIVE_CRITICAL.
[[nodiscard]] DosError dir_find(FatVolume* volume, uint32_t dir, const uint8_t name[11], uint8_t entry[32],
                                EntryPlace* place);

// A free slot (erased or past the end marker); a full subdirectory (and a
// full FAT32 root) grows by one cleared cluster.  0, 5 when a fixed root is
// full or there is no room, DRIVE_CRITICAL.
[[nodiscard]] DosError dir_free_slot(FatVolume* volume, uint32_t dir, EntryPlace* place);

[[nodiscard]] DosError dir_read_entry(FatVolume* volume, const EntryPlace& place, uint8_t entry[32]);
[[nodiscard]] DosError dir_write_entry(FatVolume* volume, const EntryPlace& place, const uint8_t entry[32]);

// Erases the long-name entries that belong to the short entry at `place`
// (E5h over each first byte; with `blank` every name character blanked too).
[[nodiscard]] DosError dir_erase_long_name(FatVolume* volume, const EntryPlace& place, bool blank);

// Erases the entry at `place` and its long-name entries: E5h over each
// first byte.  With `blank` the rest of the short name and every long-name
// character are blanked as well.
[[nodiscard]] DosError dir_erase(FatVolume* volume, const EntryPlace& place, bool blank);
