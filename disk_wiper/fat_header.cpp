// The FAT header sector of a plain wipe.
#include "disk_wiper/fat_header.h"

#include <cstring>

void make_fat_header(uint8_t* sector, uint16_t sector_bytes, uint32_t saved_fat_head, int fat16) {
    std::memset(sector, 0, sector_bytes);
    sector[0] = static_cast<uint8_t>(saved_fat_head);
    sector[1] = static_cast<uint8_t>(saved_fat_head >> 8);
    sector[2] = static_cast<uint8_t>(saved_fat_head >> 16);
    // Kept as FFh on a 12-bit FAT, the fourth byte would chain the free
    // cluster 2 to cluster 255.
    uint8_t fourth = static_cast<uint8_t>(saved_fat_head >> 24);
    sector[3] = (fat16 && fourth == 0xFF) ? fourth : 0;
}
