// The file allocation table of an image drive as the file system uses it:
// 12-, 16- or 28-bit entries (FAT32 keeps the upper 4 bits of each entry
// as it found them), read through a cache of bounded size a block of
// sectors at a time, changed in the cache and written to every copy at the
// end of each operation (one write per run of changed sectors and copy, not
// one per cluster).  With mirroring off (FAT32) only the active copy is read
// and written.  On FAT32 the FSInfo sector's free count and next-free hint
// are kept up to date with every change; its count is taken as the volume's
// when its signatures are right and it is no larger than the cluster count.
// An FSInfo sector that cannot be read makes every change of an entry fail
// (FatMapResult::unreadable), as a FAT sector that cannot be read does.
// `fat_map_forget` drops everything read, so an absolute sector write or a
// disk reset never leaves a stale view behind.
#pragma once

#include <cstdint>
#include <vector>

#include "fat/fat_layout.h"
#include "fat/image_device.h"
#include "fat/sector_cache.h"
#include "platform/fat_format.h"

// Entry values as the file system sees them: the reserved values of 12- and
// 16-bit FATs widened to those of FAT32 (platform/fat_format.h), so that
// FF7h, FFF7h and 0FFFFFF7h all read as FAT_MAP_BAD.
constexpr uint32_t FAT_MAP_FREE = FAT_ENTRY_FREE;
constexpr uint32_t FAT_MAP_BAD = FAT32_ENTRY_BAD;
constexpr uint32_t FAT_MAP_END = FAT32_ENTRY_END;              // stored as FFFh, FFFFh or 0FFFFFFFh
constexpr uint32_t FAT_MAP_END_FIRST = FAT32_ENTRY_END_FIRST;  // all from here on end a chain

// What a change or a reading of the map gives: ok, or unreadable when a FAT
// sector (or the FSInfo sector) cannot be read or written.
enum class FatMapResult : uint8_t { ok, unreadable };

// The memory the cache of FAT sectors may take, and the sectors read at once.
constexpr uint64_t FAT_CACHE_BYTES = 2u << 20;
constexpr uint32_t FAT_READ_AHEAD_SECTORS = 64;

struct FatMap {
    const FatLayout* layout = nullptr;
    ImageDevice* device = nullptr;
    SectorCache cache;                  // sectors of the copy read, numbered from its first sector
    std::vector<uint32_t> dirty_slots;  // cache slots changed since the last commit
    std::vector<uint8_t> scratch;       // a block read ahead, or a run being written
    uint32_t last_allocated = 1;        // the search for a free cluster starts after it
    bool free_known = false;            // free_count is the volume's and kept up to date
    uint32_t free_count = 0;
    bool full = false;  // a search found no free cluster, and none was freed since
    // FSInfo (FAT32): looked at since the last forget; has its signatures;
    // its figures moved since they were written.
    bool fsinfo_read = false;
    bool fsinfo_valid = false;
    bool fsinfo_changed = false;
    // The FSInfo sector could not be read: no entry is changed (each change
    // fails as on an unreadable FAT sector), so its count is never left wrong.
    bool fsinfo_unreadable = false;
};

void fat_map_init(FatMap* fat, const FatLayout* layout, ImageDevice* device);

// Forgets every sector read (changes not committed are lost).  Allocates
// nothing, so a signal handler's reset may call it.
void fat_map_forget(FatMap* fat);

// False when no entry may be changed: the FSInfo sector cannot be read.
[[nodiscard]] bool fat_map_can_change(FatMap* fat);

// True when `value` continues a chain: a cluster from 2 to max_cluster.
bool fat_map_is_next(const FatMap& fat, uint32_t value);

// Entry of cluster 2 .. max_cluster.
[[nodiscard]] FatMapResult fat_map_get(FatMap* fat, uint32_t cluster, uint32_t* value);
[[nodiscard]] FatMapResult fat_map_set(FatMap* fat, uint32_t cluster, uint32_t value);

// Finds the next free cluster after the last one allocated (wrapping to 2),
// marks it end of chain and makes it the last allocated.  *cluster is 0
// when the disk is full.
[[nodiscard]] FatMapResult fat_map_allocate(FatMap* fat, uint32_t* cluster);

// Frees the chain from `first`: every cluster until the end of the chain, a
// value that is no cluster, a cluster already free, or max_cluster steps.
[[nodiscard]] FatMapResult fat_map_free_chain(FatMap* fat, uint32_t first);

// The number of free clusters; unreadable FAT sectors count as in use.
// Counted once (or taken from FSInfo), then kept up to date as entries change.
uint32_t fat_map_free_count(FatMap* fat);

// The free count as far as it is known without counting (FFFFFFFFh when it
// is not), and the cluster the next search for a free one starts at.
uint32_t fat_map_known_free(FatMap* fat);
uint32_t fat_map_next_free(FatMap* fat);

// Writes every changed sector to every FAT copy (the active one only when
// mirroring is off), then FSInfo's figures when they moved.  All copies are
// tried; unreadable when any write failed.
[[nodiscard]] FatMapResult fat_map_commit(FatMap* fat);
