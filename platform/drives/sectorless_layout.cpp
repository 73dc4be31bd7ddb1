// The made-up layout of drives that have no sectors to reach.
#include "drives/drive.h"

DriveLayout sectorless_layout(uint32_t sectors_per_cluster, uint32_t max_cluster) {
    DriveLayout layout;
    layout.bytes_per_sector = 512;
    layout.sectors_per_cluster = sectors_per_cluster;
    layout.reserved_sectors = 1;
    layout.fat_count = 2;
    layout.root_entries = 16;
    layout.first_data_sector = 4;
    layout.max_cluster = max_cluster;
    layout.fat_sectors = 1;
    layout.first_root_sector = 3;
    layout.total_sectors = 0;
    return layout;
}
