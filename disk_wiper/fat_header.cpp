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
