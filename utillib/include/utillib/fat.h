// The FAT and directories on disk, below the file system: one drive's FAT
// in memory with its 12- or 16-bit entries, the sector of a cluster, whole
// directories in memory, finding a directory's start cluster from its path,
// and the large memory blocks all this needs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "utillib/disk.h"

// ---- The FAT in memory ----

using FatState = uint8_t;
constexpr FatState FAT_NONE = 0;     // nothing in memory (the state at start)
constexpr FatState FAT_LOADED = 1;   // read and unchanged
constexpr FatState FAT_CHANGED = 2;  // changed in memory since it was read
constexpr FatState FAT_FAILED = 3;   // the last load_fat failed

// Entry values as fat_get gives them (12-bit values 0FF0h-0FFFh widened).
constexpr uint16_t FAT_ENTRY_FREE = 0x0000;
constexpr uint16_t FAT_ENTRY_BAD = 0xFFF7;
constexpr uint16_t FAT_ENTRY_END = 0xFFFF;

// Entries are 16 bits wide from this highest cluster number on.
constexpr uint16_t FAT16_FROM_MAX_CLUSTER = 0x0FF0;

struct FatTable {
    DriveParams* params;  // the table's own record of the drive, or nullptr
    uint8_t* buffer;      // FAT copy 0: fat_sectors x bytes_per_sector bytes
    uint32_t buffer_bytes;
    FatState state;
};

// The one FAT of the program.
extern FatTable fat_table;

// Reads FAT copy 0 of the drive into memory: 0, or 1 with FAT_FAILED and
// exit_code 1 when the drive's layout fails the checks or the read fails.
// No memory: fail_out_of_memory.
int load_fat(char letter);
// Frees the record and the buffer; FAT_NONE.
void release_fat();
// The entry of a cluster from 2 to max_cluster (FFFFh for any other number,
// or when no FAT is in memory, so no chain runs off the table).
uint16_t fat_get(uint16_t cluster);
// Sets the entry (on a 12-bit FAT its low 12 bits, the neighbour's bits
// kept); FAT_CHANGED.  Numbers outside 2 .. max_cluster are ignored.
void fat_set(uint16_t cluster, uint16_t value);
// With FAT_CHANGED writes the buffer over every FAT copy (a failed copy does
// not stop the others): 0, or 1 with exit_code 1 when a copy failed.
// Otherwise writes nothing and gives 0.
int write_fat();

// The first sector of a cluster, or 0 when it lies outside 2 .. max_cluster
// (16-bit arithmetic).
uint16_t cluster_to_sector(const DriveParams& params, uint16_t cluster);

// ---- Directories in memory ----

// First bytes of a directory entry's name that mark it, and the attribute
// of a long-name entry (the attribute bits are DOS_ATTR_..., platform/dos.h).
constexpr uint8_t DIR_ENTRY_END = 0x00;       // this and every later entry is free
constexpr uint8_t DIR_ENTRY_ERASED = 0xE5;    // an erased entry
constexpr uint8_t DIR_ATTR_LONG_NAME = 0x0F;  // read-only, hidden, system and volume together

// A 32-byte directory entry, laid out as on the disk.
struct DirEntry {
    uint8_t name[8];  // space padded; 00h first: the end, E5h: erased
    uint8_t extension[3];
    uint8_t attribute;  // 08h volume label, 10h directory
    uint8_t reserved[10];
    uint16_t time;
    uint16_t date;
    uint16_t start_cluster;
    uint32_t size;
};
static_assert(sizeof(DirEntry) == 32 && offsetof(DirEntry, time) == 22 && offsetof(DirEntry, size) == 28,
              "a directory entry is the 32 bytes of the disk");

// One whole directory: the entry count (its byte size / 32), then its
// entries in disk order (from DIR_BUFFER_HEADER on, aligned for them).
struct DirBuffer {
    uint16_t entry_count;
    DirEntry entries[];
};
constexpr uint32_t DIR_BUFFER_HEADER = offsetof(DirBuffer, entries);

// Reads the root (start cluster 0) or a subdirectory's chain: 0 read;
// 1 no memory (exit_code 1); 2 a read failed.  A chain is followed while its
// clusters lie in 2 .. max_cluster, for at most max_cluster clusters and at
// most 65,535 entries (so a looping chain ends and the count fits).
int read_directory(const DriveParams& params, uint16_t start_cluster, DirBuffer** dir);
// Writes back exactly what read_directory read: 0, or 2 at the first failure.
int write_directory(const DriveParams& params, uint16_t start_cluster, const DirBuffer* dir);
void release_directory(DirBuffer* dir);

// Finds the start cluster of the directory a path names (the directory part
// of a file spec, maybe empty, maybe with a drive), walking the directories
// on disk from the root.  Fills `resolved` (FULL_PATH_SIZE bytes) with the
// absolute path, `*letter` with the drive and `params` with its layout, and
// loads the drive's FAT.  0 found; 1 a directory cannot be read; 2 a part of
// the path is not a directory; 3 the drive has no usable FAT.  Every
// non-zero result sets exit_code to 1.
int find_directory(const char* path, char* resolved, uint16_t* start_cluster, char* letter, DriveParams* params);

// ---- Large blocks ----

// One contiguous block of `size` bytes (may exceed 64 KB), or nullptr.
void* alloc_block(uint32_t size);
// Gives back a block with the size it was allocated with.  A block that
// cannot be had stops the callers with fail_out_of_memory (utillib/frame.h).
void free_block(void* block, uint32_t size);
