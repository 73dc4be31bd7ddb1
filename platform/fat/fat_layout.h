// The layout of a FAT12, FAT16 or FAT32 volume, read from the BPB of its
// boot sector, and the limits an image drive accepts.  The FAT type follows
// the cluster count, as the FAT documents define it; a boot sector whose
// shape (the FAT32 fields, or a fixed root directory) disagrees with its
// count is refused, since readers would take it differently.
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
    uint32_t fat_sectors;   // sectors of one FAT copy
    uint32_t root_entries;  // FAT12/16: entries of the fixed root directory; 0 on FAT32
    uint32_t total_sectors;
    uint32_t first_root_sector;  // FAT12/16: the root's region; FAT32: the root's first cluster
    uint32_t root_sectors;       // FAT12/16: sectors of the root's region; 0 on FAT32
    uint32_t first_data_sector;  // the first sector of cluster 2
    uint32_t cluster_count;      // data clusters
    uint32_t max_cluster;        // cluster_count + 1
    uint32_t fat_bits;           // 12, 16 or 32 (28 bits of each 32-bit entry)
    uint8_t media;               // the media byte of the BPB
    // FAT32 only.
    uint32_t root_cluster;        // start of the root directory's chain
    uint32_t fsinfo_sector;       // 0 for none
    uint32_t backup_boot_sector;  // 0 for none; never written
    uint16_t fat_flags;           // the BPB's flags: bit 7 no mirroring, bits 0-3 the active copy
    bool mirrored;                // every copy kept alike; else only `active_fat` is used
    uint32_t active_fat;          // the copy read (0 when mirrored)
};

constexpr uint32_t FAT_MAX_CLUSTER_BYTES = 32768;
constexpr uint32_t FAT12_MAX_CLUSTERS = 4084;
constexpr uint32_t FAT16_MAX_CLUSTERS = 65524;
constexpr uint32_t FAT32_MAX_CLUSTERS = 268435445;

// True when the sector starts like a boot sector: a jump instruction and a
// usable sector size in the BPB.  A partition table does not.
bool looks_like_boot_sector(const uint8_t* sector, size_t length);

// Reads the BPB and checks every limit.  On a volume the image drives
// cannot serve gives false and the reason.
[[nodiscard]] bool read_fat_layout(const uint8_t* sector, size_t length, FatLayout* layout, std::string* reason);

// A number with thousands separated by commas, as the reasons write them.
std::string grouped_number(uint64_t n);
