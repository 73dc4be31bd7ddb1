// The partitions of a partitioned disk image or device: the MBR's primary
// entries (1-4), the logical partitions of its extended partitions (5 on,
// in the order of their chain), or GPT's entries (numbered as GPT numbers
// them: 1 on, by their place in its entry array).  It reads only: nothing
// here writes a table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fat/image_device.h"

struct PartitionEntry {
    uint8_t type;      // 0 = unused
    uint32_t first;    // first sector of the partition
    uint32_t sectors;  // its length in sectors
};

// Reads the four primary entries of a first sector of `length` bytes.
// False when the sector holds no partition table (no 55AAh signature, a
// boot flag other than 00h or 80h, or no entry in use).
[[nodiscard]] bool read_partition_table(const uint8_t* sector, size_t length, PartitionEntry entries[4]);

// The MBR partition types of FAT volumes that the automatic choice takes:
// 01h (FAT12), 04h, 06h and 0Eh (FAT16), 0Bh and 0Ch (FAT32).
bool is_fat_partition_type(uint8_t type);

struct Partition {
    uint32_t number;          // as PATH#N names it
    uint64_t first;           // first sector, in sectors of the table (see PartitionTable)
    uint64_t sectors;         // its length
    bool fat_type;            // its type is one that holds FAT (MBR types above; GPT basic data or EFI system)
    bool exfat_type = false;  // its type may hold exFAT (MBR 07h; GPT basic data)
};

enum class PartitionScheme { None, Mbr, Gpt };

struct PartitionTable {
    PartitionScheme scheme = PartitionScheme::None;
    uint32_t sector_bytes = 512;  // the unit of `first` and `sectors`
    std::vector<Partition> partitions;
};

// Reads the partition table of the disk in `device` (from byte 0 of the
// host file).  A protective MBR leads to GPT: the primary header, or the
// backup one at the disk's end when the primary fails its checks (CRC of
// the header and of the entry array).  Extended chains are followed to at
// most MBR_MAX_LOGICAL partitions and never round a loop.  False with the
// reason for a table that is there but cannot be read; true with scheme
// None when sector 0 holds no table.
[[nodiscard]] bool read_partitions(const ImageDevice& device, PartitionTable* table, std::string* reason);

constexpr uint32_t MBR_MAX_LOGICAL = 128;

// The CRC-32 of GPT (the one of zlib and Ethernet).
uint32_t gpt_crc32(const uint8_t* data, size_t length);
