// The boot region of an exFAT volume: the main one (sectors 0-11) and its
// backup (12-23), each checked by its checksum, and the geometry they give.
// It only reads; the volume flags and percent in use, the two fields a run
// may change, are written by exfat_volume.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "fat/image_device.h"
#include "platform/exfat_format.h"

// The largest volume the DOS services reach: sector numbers are 32 bits.
constexpr uint64_t EXFAT_MAX_SECTORS = 0xFFFFFFFFu;

struct ExfatGeometry {
    uint32_t bytes_per_sector = 512;
    uint32_t sectors_per_cluster = 1;
    uint32_t cluster_bytes = 512;  // at most 32 MB
    uint32_t volume_sectors = 0;   // VolumeLength
    uint32_t fat_offset = 0;       // in sectors
    uint32_t fat_length = 0;       // in sectors, of one FAT
    uint32_t heap_offset = 0;      // first sector of cluster 2
    uint32_t cluster_count = 0;
    uint32_t root_cluster = 0;
    uint8_t fat_count = 1;  // 2 for TexFAT
    uint16_t volume_flags = 0;
    uint8_t percent_in_use = 0xFF;
    bool from_backup = false;  // the main boot region failed its checks
};

// Reads the boot region of the volume at byte `base` of the device: the
// main one, or the backup when the main one fails its checks.  False with
// the reason when neither serves or the geometry is no exFAT volume this
// drive can serve.
[[nodiscard]] bool exfat_read_boot(const ImageDevice& device, uint64_t base, ExfatGeometry* geometry,
                                   std::string* reason);
