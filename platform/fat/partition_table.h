// The partition table of a partitioned disk image (the four primary
// entries of sector 0).
#pragma once

#include <cstddef>
#include <cstdint>

struct PartitionEntry {
    uint8_t type;      // 0 = unused
    uint32_t first;    // first 512-byte sector of the partition
    uint32_t sectors;  // its length in 512-byte sectors
};

constexpr uint32_t PARTITION_SECTOR_BYTES = 512;

// Reads the four primary entries of a first sector of `length` bytes.
// False when the sector holds no partition table (no 55AAh signature, a
// boot flag other than 00h or 80h, or no entry in use).
bool read_partition_table(const uint8_t* sector, size_t length, PartitionEntry entries[4]);

// The partition types of FAT12 and FAT16 volumes that the automatic choice
// takes: 01h, 04h, 06h and 0Eh.
bool is_fat_partition_type(uint8_t type);
