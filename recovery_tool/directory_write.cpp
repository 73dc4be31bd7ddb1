// A directory written back in runs of consecutive clusters.
#include "recovery_tool/directory_write.h"

// Follows the subdirectory's FAT chain and gathers neighbouring clusters into a run until it has
// to be written. Start cluster 0 has no chain to follow here and goes to write_directory.
int write_directory_runs(const DriveParams& params, uint16_t start_cluster, const DirBuffer* dir) {
    if (start_cluster == 0) return write_directory(params, start_cluster, dir);

    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(dir->entries);
    uint32_t sectors_per_cluster = params.cluster_mask + 1u;
    uint32_t cluster_bytes = sectors_per_cluster * params.bytes_per_sector;
    uint32_t clusters = cluster_bytes == 0 ? 0 : static_cast<uint32_t>(dir->entry_count) * 32 / cluster_bytes;

    uint32_t run_first_index = 0;  // the run's first cluster within the directory
    uint32_t run_length = 0;
    uint16_t run_first_cluster = 0;
    uint16_t cluster = start_cluster;
    for (uint32_t i = 0; i < clusters && cluster >= 2 && cluster <= params.max_cluster; ++i) {
        uint16_t next = fat_get(cluster);
        if (run_length == 0) {
            run_first_index = i;
            run_first_cluster = cluster;
        }
        ++run_length;
        // A chain of 5, 6, 9 gives two writes: clusters 5 and 6 together, then 9. The last test
        // ends a run before one more cluster would push the sector count past 16 bits.
        bool run_ends = i + 1 == clusters || next != cluster + 1 || (run_length + 1) * sectors_per_cluster > 0xFFFF;
        if (run_ends) {
            uint16_t sectors = static_cast<uint16_t>(run_length * sectors_per_cluster);
            // The disk position comes from the cluster number, the buffer position from the index
            // in the chain: cluster 9 above is at index 2.
            if (write_sectors(params.drive, sectors, cluster_to_sector(params, run_first_cluster),
                              bytes + run_first_index * cluster_bytes) != 0)
                return 2;
            run_length = 0;
        }
        cluster = next;
    }
    return 0;
}
