// The header sector that a plain wipe of the entire disk gives every FAT
// copy, so that the wiped disk is an empty, usable volume.
#pragma once

#include <cstdint>

// Fills `sector` (sector_bytes bytes, at least 4) with the kept first bytes
// of the old FAT, `saved_fat_head` (byte 0 in the low byte), and zeros.
// Bytes 0-2 (media byte and reserved entries) are kept.  The fourth byte is
// kept only on a 16-bit FAT where it is FFh, the high byte of reserved entry
// 1; otherwise it is 0.  On a 12-bit FAT it is the low byte of cluster 2's
// entry, which an empty disk has free.
void make_fat_header(uint8_t* sector, uint16_t sector_bytes, uint32_t saved_fat_head, int fat16);

// The bytes a FAT32 header keeps: entries 0 and 1 (the media byte and the
// volume's clean-shutdown and error bits), as the old FAT held them.
constexpr int FAT32_HEAD_BYTES = 8;

// Fills `sector` (sector_bytes bytes, at least 8), sector `index` of a
// FAT32 FAT, as an empty volume's: zeros, the kept head in sector 0, and the
// entry of the root directory's cluster as the end of its chain (0FFFFFFFh)
// when it lies in this sector.
void make_fat32_sector(uint8_t* sector, uint16_t sector_bytes, uint32_t index, const uint8_t head[FAT32_HEAD_BYTES],
                       uint32_t root_cluster);
