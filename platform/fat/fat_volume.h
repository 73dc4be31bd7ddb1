// A mounted FAT volume: the device it lies on, its layout, its FAT and the
// cache of directory sectors.  Directory sectors are read through the
// cache, a cluster (or the rest of the root's region) at a time, and every
// change is written straight through to the device, so the cache never
// holds what the image does not.  File data is never cached: a data write
// makes the cache drop the sectors it covers (a damaged volume may share
// them with a directory).
#pragma once

#include <cstdint>
#include <vector>

#include "fat/fat_layout.h"
#include "fat/fat_map.h"
#include "fat/image_device.h"
#include "fat/sector_cache.h"

// The memory the cache of directory sectors may take, and the most read at once.
constexpr uint64_t DIRECTORY_CACHE_BYTES = 1u << 20;
constexpr uint32_t DIRECTORY_READ_AHEAD_BYTES = 32768;

struct FatVolume {
    ImageDevice device;
    FatLayout layout{};
    FatMap fat;
    SectorCache directories;          // sectors numbered from the volume's first
    std::vector<uint8_t> read_ahead;  // DIRECTORY_READ_AHEAD_BYTES
    // Moves on every absolute sector write and disk reset: what an open
    // file knew of its entry and chain before then is read again.
    uint32_t generation = 0;
};

// Sets up the FAT and the caches once device and layout are in place.
void volume_init(FatVolume* v);

// Byte offset of a cluster (2 .. max_cluster) within the volume.
inline uint64_t cluster_offset(const FatVolume& v, uint32_t cluster) {
    return (static_cast<uint64_t>(v.layout.first_data_sector) +
            static_cast<uint64_t>(cluster - 2) * v.layout.sectors_per_cluster) *
           v.layout.bytes_per_sector;
}

// Reads `count` bytes of directory at byte `offset` (within one sector)
// through the cache; a miss reads ahead up to `extent_end`, the end of the
// cluster or region the sector lies in.  False when the sector cannot be read.
[[nodiscard]] bool volume_read_directory(FatVolume* v, uint64_t offset, void* out, uint32_t count, uint64_t extent_end);

// Writes directory bytes (within one sector) to the device, and to the
// cached sector.  False when the write failed.
[[nodiscard]] bool volume_write_directory(FatVolume* v, uint64_t offset, const void* in, uint32_t count);

// File data was written at [offset, offset + count): no cached directory
// sector there may stay.
void volume_data_written(FatVolume* v, uint64_t offset, uint64_t count);

// Forgets everything read from the device (the FAT, the directory sectors
// and what open files know).  Allocates nothing, so a signal handler's
// reset may call it.
void volume_forget(FatVolume* v);
