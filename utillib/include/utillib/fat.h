// The FAT and directories on disk, below the file system: one drive's FAT
// in memory with its 12-, 16- or 32-bit entries, the sector of a cluster,
// whole directories in memory and single directory sectors written back,
// finding a directory's start cluster from its path, the FSInfo sector of
// FAT32, and the large memory blocks all this needs.
//
// The FAT in memory.  On a drive the DOS 3.30 record describes, and on any
// FAT12 volume, FAT copy 0 is read whole into one block by one sector call.
// On the larger volumes the FAT is read through windows of FAT_WINDOW_BYTES,
// at most fat_window_slots of them in memory at a time, so that a FAT32 FAT
// of hundreds of megabytes is never held at once; load_fat reads each window
// once there, to see that the whole FAT can be read.  Either way fat_get
// and fat_set work on the entries in memory, and the FAT sectors that
// fat_set changes are remembered until write_fat puts them on the disk:
// write_fat writes what changed, copy by copy, never a whole FAT per call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/fat_format.h"
#include "utillib/disk.h"

// ---- The FAT in memory ----

enum class FatState : uint8_t {
    none = 0,     // nothing in memory (the state at start)
    loaded = 1,   // read and unchanged
    changed = 2,  // changed in memory since it was read
    failed = 3,   // the last load_fat failed
};

// Entry values as fat_get gives them (platform/fat_format.h): a 12-bit FAT's
// reserved values FAT12_ENTRY_RESERVED_FIRST-FAT12_ENTRY_END widened to
// FAT16_ENTRY_RESERVED_FIRST-FAT16_ENTRY_END (FF7h reads as FAT16_ENTRY_BAD),
// 16-bit ones as stored, FAT32 entries without their upper 4 bits.

// The windows of a large volume's FAT: 32 KB each, 256 of them (8 MB) at most.
constexpr uint32_t FAT_WINDOW_BYTES = 32768;
constexpr uint32_t FAT_WINDOW_SLOTS = 256;
// The windows load_fat keeps in memory: FAT_WINDOW_SLOTS (tests take fewer).
extern uint32_t fat_window_slots;

struct FatWindows;  // the windows and the record of changed sectors (fat_windows.cpp)

struct FatTable {
    DriveParams* params;  // the table's own record of the drive, or nullptr
    uint8_t* buffer;      // the whole FAT copy (fat_sectors x bytes_per_sector bytes),
                          // or nullptr when the FAT is read through windows
    uint32_t buffer_bytes;
    FatState state;
    FatWindows* windows;  // changed sectors, and the windows of a large volume
    uint32_t taken;       // clusters that went from free to used since the last write_fat
    uint32_t last_taken;  // the last of them
};

// The one FAT of the program.
extern FatTable fat_table;

// What load_fat and write_fat give.
enum class FatResult : uint8_t {
    done = 0,
    failed = 1,
};

// Reads the drive's FAT into memory (its active copy: copy 0 unless the
// drive keeps only one): done, or failed with FatState::failed and exit_code 1
// when the drive's layout fails the checks or a read fails.  No memory:
// fail_out_of_memory.
[[nodiscard]] FatResult load_fat(char letter);
// Frees the record, the FAT and its windows; FatState::none.
void release_fat();
// The entry of a cluster from 2 to max_cluster (FFFFh for any other number,
// or when no FAT is in memory, so no chain runs off the table).  A window
// that cannot be read after load_fat gives the end of a chain for its
// entries and sets exit_code to 1.
uint32_t fat_get(uint32_t cluster);
// Sets the entry: on a 12-bit FAT its low 12 bits, the neighbour's bits
// kept; on FAT32 its low 28 bits, the upper 4 bits kept as found.
// FatState::changed.  Numbers outside 2 .. max_cluster are ignored.
void fat_set(uint32_t cluster, uint32_t value);
// The value that ends a chain on the FAT in memory: FFFFh (stored as FFFh
// on a 12-bit FAT), or 0FFFFFFFh on FAT32.
uint32_t fat_chain_end();
// With FatState::changed writes the FAT sectors changed since the last write_fat
// over every FAT copy the drive keeps, copy 0 first (a failed copy does not
// stop the others), then on FAT32 the FSInfo sector's count of free
// clusters: done, or failed with exit_code 1 when a write failed.
// Otherwise writes nothing and gives done.  On a drive the DOS 3.30 record describes,
// the first call makes the copies after copy 0 what copy 0 is in memory
// (each is read and its sectors that differ written, or it is written whole
// when it cannot be read), and so again at every later call for a copy that
// could not be written: the copies on the disk are then what writing every
// copy whole at each call would leave.
[[nodiscard]] FatResult write_fat();

// The first sector of a cluster, or 0 when it lies outside 2 .. max_cluster.
// On a drive the DOS 3.30 record describes in 16-bit arithmetic, as the
// record's sector numbers are; otherwise 32-bit.
uint32_t cluster_to_sector(const DriveParams& params, uint32_t cluster);

// ---- FSInfo (FAT32) ----

// The FSInfo sector's signatures and fields: platform/fat_format.h.

// 1 when the drive has an FSInfo sector.
int has_fsinfo(const DriveParams& params);
// Fills `sector` (bytes_per_sector bytes) as a fresh FSInfo sector.
void make_fsinfo(uint8_t* sector, uint16_t bytes_per_sector, uint32_t free_count, uint32_t next_free);
// Counts `taken` clusters, the last of them `last`, as no longer free in
// the drive's FSInfo sector: the free count goes down by them (or becomes
// unknown when it held fewer, or more than the volume's clusters, or was
// unknown), the next-free hint becomes `last`.  A sector
// that does not read as FSInfo is left alone.  0, or 1 when it could not be
// read or written.
[[nodiscard]] int fsinfo_take(const DriveParams& params, uint32_t taken, uint32_t last);

// ---- Directories in memory ----

// The marks of an entry's first byte and the attribute of a long-name entry
// are those of platform/fat_format.h (DIR_ENTRY_END, DIR_ENTRY_ERASED,
// DIR_ATTR_LONG_NAME).

// A 32-byte directory entry, laid out as on the disk.
struct DirEntry {
    uint8_t name[8];  // space padded; 00h first: the end, E5h: erased
    uint8_t extension[3];
    uint8_t attribute;  // 08h volume label, 10h directory
    uint8_t reserved[8];
    uint16_t start_high;  // FAT32: the high word of the start cluster
    uint16_t time;
    uint16_t date;
    uint16_t start_cluster;  // the start cluster (its low word on FAT32)
    uint32_t size;
};
static_assert(sizeof(DirEntry) == DIR_ENTRY_BYTES && offsetof(DirEntry, attribute) == DIR_ATTRIBUTE_AT &&
                  offsetof(DirEntry, start_high) == DIR_START_HIGH_AT && offsetof(DirEntry, time) == DIR_TIME_AT &&
                  offsetof(DirEntry, date) == DIR_DATE_AT && offsetof(DirEntry, start_cluster) == DIR_START_AT &&
                  offsetof(DirEntry, size) == DIR_SIZE_AT,
              "a directory entry is the 32 bytes of the disk");

// The start cluster of an entry: on FAT32 with the high word at offset 20.
uint32_t entry_start_cluster(const DriveParams& params, const DirEntry& entry);

// One whole directory in one block: this record, then from DIR_BUFFER_HEADER
// on its entries in disk order, which `entries` points at.
struct DirBuffer {
    uint16_t entry_count;
    DirEntry* entries;
};
constexpr uint32_t DIR_BUFFER_HEADER =
    (sizeof(DirBuffer) + alignof(DirEntry) - 1) / alignof(DirEntry) * alignof(DirEntry);
// Lays out a block of DIR_BUFFER_HEADER + 32 x `entry_count` bytes as a
// directory: its record, with `entries` on the bytes after it.
DirBuffer* dir_buffer_in(void* block, uint16_t entry_count);

// Directories are named by their start cluster, 0 for the root directory.
// The cluster chain a directory's entries lie in: the subdirectory's own,
// the FAT32 root's from root_cluster; 0 for the fixed root area of FAT12/16.
uint32_t directory_chain_start(const DriveParams& params, uint32_t start_cluster);

// What the reads and writes of a directory give.
enum class DirectoryResult : uint8_t {
    done = 0,
    no_memory = 1,  // exit_code 1
    failed = 2,     // a read or a write of the disk failed
};

// Reads the root (start cluster 0) or a subdirectory's chain: done;
// no_memory; failed when a read failed.  A chain is followed while its
// clusters lie in 2 .. max_cluster, for at most max_cluster clusters and at
// most 65,535 entries (so a looping chain ends and the count fits).
[[nodiscard]] DirectoryResult read_directory(const DriveParams& params, uint32_t start_cluster, DirBuffer** dir);
// Writes back exactly what read_directory read: done, or failed at the
// first failure.
[[nodiscard]] DirectoryResult write_directory(const DriveParams& params, uint32_t start_cluster, const DirBuffer* dir);
void release_directory(DirBuffer* dir);

// The clusters of a directory's chain in the order read_directory reads
// them, as many as it reads and at most `room`: gives their number (0 for
// the fixed root area).
uint32_t directory_clusters(const DriveParams& params, uint32_t start_cluster, uint32_t* clusters, uint32_t room);
// The largest number of clusters read_directory reads of a chain.
uint32_t directory_cluster_limit(const DriveParams& params);
// Writes the one sector of a directory that holds entry `index`: `chain`
// is what directory_clusters gave for it (nullptr for the fixed root area).
// done, or failed when the write failed.
[[nodiscard]] DirectoryResult write_directory_sector(const DriveParams& params, const uint32_t* chain,
                                                     const DirBuffer* dir, uint16_t index);

// Finds the start cluster of the directory a path names (the directory part
// of a file spec, maybe empty, maybe with a drive), walking the directories
// on disk from the root.  Fills `resolved` (FULL_PATH_SIZE bytes) with the
// absolute path, `*letter` with the drive and `params` with its layout, and
// loads the drive's FAT.  Every result but found sets exit_code to 1.
enum class DirectoryFound : uint8_t {
    found = 0,
    unreadable = 1,       // a directory on the way cannot be read
    not_a_directory = 2,  // a part of the path is not a directory (or the path is too long)
    no_fat = 3,           // the drive has no usable FAT
};
[[nodiscard]] DirectoryFound find_directory(const char* path, char* resolved, uint32_t* start_cluster, char* letter,
                                            DriveParams* params);

// ---- Large blocks ----

// One contiguous block of `size` bytes (may exceed 64 KB), or nullptr.
[[nodiscard]] void* alloc_block(uint32_t size);
// Gives back a block with the size it was allocated with.  A block that
// cannot be had stops the callers with fail_out_of_memory (utillib/frame.h).
void free_block(void* block, uint32_t size);
