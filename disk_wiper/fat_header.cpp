// The FAT header sector of a plain wipe.
#include "fat_header.h"

#include <cstring>

#include "platform/little_endian.h"

void make_fat_header(uint8_t* sector, uint16_t sector_bytes, uint32_t saved_fat_head, int fat16) {
    std::memset(sector, 0, sector_bytes);
    put_le32(sector, saved_fat_head);
    // Kept as FFh on a 12-bit FAT, the fourth byte would chain the free
    // cluster 2 to cluster 255.
    if (!fat16 || sector[3] != 0xFF) sector[3] = 0;
}

void make_fat32_sector(uint8_t* sector, uint16_t sector_bytes, uint32_t index, const uint8_t head[FAT32_HEAD_BYTES],
                       uint32_t root_cluster) {
    std::memset(sector, 0, sector_bytes);
    if (index == 0) std::memcpy(sector, head, FAT32_HEAD_BYTES);
    uint64_t root_at = 4ull * root_cluster;
    if (root_at / sector_bytes == index) put_le32(sector + root_at % sector_bytes, 0x0FFFFFFF);
}
