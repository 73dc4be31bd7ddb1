// The chain of a file given back: its start cluster and the free clusters after it.
#include "chain_rebuild.h"

#include "utillib/fat.h"

uint32_t clusters_for_size(uint32_t size, uint32_t cluster_bytes) {
    if (cluster_bytes == 0) return 0;
    return size / cluster_bytes + (size % cluster_bytes != 0 ? 1 : 0);
}

int rebuild_chain(uint32_t count, uint16_t start, uint16_t max_cluster) {
    if (count == 0) return 0;
    uint32_t previous = start;
    uint32_t current = start;
    int wraps = 0;
    while (count > 0) {
        if (fat_get(static_cast<uint16_t>(current)) == FAT_ENTRY_FREE) {
            fat_set(static_cast<uint16_t>(previous), static_cast<uint16_t>(current));
            fat_set(static_cast<uint16_t>(current), FAT_ENTRY_END);
            previous = current;
            --count;
            if (count == 0) break;
        }
        ++current;
        if (current > max_cluster) {
            current = 2;
            ++wraps;
            if (wraps == 2) return 1;
        }
    }
    return 0;
}
