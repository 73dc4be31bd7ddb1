// A mounted FAT12/FAT16 volume: the device it lies on, its layout and its
// FAT.  The file system reads directories and data through to the device
// on every call and writes every change straight back.
#pragma once

#include <cstdint>

#include "fat/fat_layout.h"
#include "fat/fat_map.h"
#include "fat/image_device.h"

struct FatVolume {
    ImageDevice device;
    FatLayout layout{};
    FatMap fat;
    // Moves on every absolute sector write and disk reset: what an open
    // file knew of its entry and chain before then is read again.
    uint32_t generation = 0;
};

// Byte offset of a cluster (2 .. max_cluster) within the volume.
inline uint64_t cluster_offset(const FatVolume& v, uint32_t cluster)
{
    return (static_cast<uint64_t>(v.layout.first_data_sector) +
            static_cast<uint64_t>(cluster - 2) * v.layout.sectors_per_cluster) *
           v.layout.bytes_per_sector;
}

// Forgets everything read from the device (the FAT and what open files
// know).  Allocates nothing, so a signal handler's reset may call it.
inline void volume_forget(FatVolume* v)
{
    fat_map_forget(&v->fat);
    v->generation++;
}
