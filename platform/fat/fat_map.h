// The file allocation table of an image drive as the file system uses it:
// copy 0 read from the device sector by sector as it is needed, changed in
// memory, and written to every copy at the end of each operation (one write
// per run of changed sectors and copy, not one per cluster).  `fat_map_forget`
// drops everything read, so an absolute sector write or a disk reset never
// leaves a stale view behind.
#pragma once

#include <cstdint>
#include <vector>

#include "fat/fat_layout.h"
#include "fat/image_device.h"

// Entry values as the file system sees them (12-bit values widened).
constexpr uint32_t FAT_MAP_FREE = 0;
constexpr uint32_t FAT_MAP_BAD = 0xFFF7;
constexpr uint32_t FAT_MAP_END = 0xFFFF;        // stored as 0FFFh on a 12-bit FAT
constexpr uint32_t FAT_MAP_END_FIRST = 0xFFF8;  // FFF8h-FFFFh all end a chain

// Results: 0, or FAT_UNREADABLE when a FAT sector cannot be read or written.
constexpr int FAT_UNREADABLE = 1;

struct FatMap {
    const FatLayout* layout = nullptr;
    const ImageDevice* device = nullptr;
    std::vector<uint8_t> bytes;         // copy 0, fat_sectors x bytes_per_sector
    std::vector<uint8_t> sector_state;  // per FAT sector: 0 not read, 1 read, 2 unreadable
    std::vector<uint8_t> dirty;         // per FAT sector: changed since the last commit
    bool any_dirty = false;
    uint32_t last_allocated = 1;  // the search for a free cluster starts after it
    bool free_known = false;      // free_count was counted and kept up to date since
    uint32_t free_count = 0;
};

void fat_map_init(FatMap* fat, const FatLayout* layout, const ImageDevice* device);

// Forgets every sector read (changes not committed are lost).
void fat_map_forget(FatMap* fat);

// True when `value` continues a chain: a cluster from 2 to max_cluster.
bool fat_map_is_next(const FatMap& fat, uint32_t value);

// Entry of cluster 2 .. max_cluster.
int fat_map_get(FatMap* fat, uint32_t cluster, uint32_t* value);
int fat_map_set(FatMap* fat, uint32_t cluster, uint32_t value);

// Finds the next free cluster after the last one allocated (wrapping to 2),
// marks it end of chain and makes it the last allocated.  *cluster is 0
// when the disk is full.
int fat_map_allocate(FatMap* fat, uint32_t* cluster);

// Frees the chain from `first`: every cluster until the end of the chain, a
// value that is no cluster, a cluster already free, or max_cluster steps.
int fat_map_free_chain(FatMap* fat, uint32_t first);

// The number of free clusters; unreadable FAT sectors count as in use.
// Counted once, then kept up to date as entries change.
uint32_t fat_map_free_count(FatMap* fat);

// The free count as far as it is known without counting (FFFFFFFFh when it
// is not), and the cluster the next search for a free one starts at.
uint32_t fat_map_known_free(const FatMap& fat);
uint32_t fat_map_next_free(const FatMap& fat);

// Writes every changed sector to every FAT copy.  All copies are tried;
// FAT_UNREADABLE when any write failed.
int fat_map_commit(FatMap* fat);
