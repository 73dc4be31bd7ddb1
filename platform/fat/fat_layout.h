// The layout of a FAT12 or FAT16 volume, read from the BPB of its boot
// sector, and the limits an image drive accepts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct FatLayout {
    uint32_t bytes_per_sector;     // 512 to 4,096, a power of two
    uint32_t sectors_per_cluster;  // a power of two; a cluster holds at most 32 KB
    uint32_t cluster_bytes;
    uint32_t reserved_sectors;  // the first sector of FAT copy 0
    uint32_t fat_count;
    uint32_t fat_sectors;  // sectors of one FAT copy, at most 255
    uint32_t root_entries;
    uint32_t total_sectors;  // of the volume, at most 65,535
    uint32_t first_root_sector;
    uint32_t root_sectors;
    uint32_t first_data_sector;  // the first sector of cluster 2
    uint32_t cluster_count;      // data clusters
    uint32_t max_cluster;        // cluster_count + 1
    bool fat16;                  // 16-bit entries (else 12-bit)
    uint8_t media;               // the media byte of the BPB
};

constexpr uint32_t FAT_MAX_VOLUME_SECTORS = 65535;
constexpr uint32_t FAT_MAX_FAT_SECTORS = 255;
constexpr uint32_t FAT_MAX_CLUSTER_BYTES = 32768;

// True when the sector starts like a boot sector: a jump instruction and a
// usable sector size in the BPB.  A partition table does not.
bool looks_like_boot_sector(const uint8_t* sector, size_t length);

// Reads the BPB and checks every limit.  On a volume the image drives
// cannot serve gives false and the reason.
bool read_fat_layout(const uint8_t* sector, size_t length, FatLayout* layout, std::string* reason);
