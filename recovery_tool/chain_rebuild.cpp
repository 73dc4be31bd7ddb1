// The chain of a file given back: its start cluster and the free clusters after it.
#include "chain_rebuild.h"

#include "utillib/fat.h"

namespace {

// The cluster after `cluster`, cluster 2 after max_cluster.
uint32_t next_cluster(uint32_t cluster, uint32_t max_cluster) { return cluster >= max_cluster ? 2 : cluster + 1; }

// 1 when `count` free clusters lie from `start` up to max_cluster and then
// from cluster 2 up to the one before `start`: the clusters the walk of
// rebuild_chain meets before its second wrap.
bool enough_free_clusters(uint32_t count, uint32_t start, uint32_t max_cluster) {
    uint32_t cluster = start;
    do {
        if (fat_get(cluster) == FAT_ENTRY_FREE && --count == 0) return true;
        cluster = next_cluster(cluster, max_cluster);
    } while (cluster != start);
    return false;
}

}  // namespace

uint32_t clusters_for_size(uint32_t size, uint32_t cluster_bytes) {
    if (cluster_bytes == 0) return 0;
    return size / cluster_bytes + (size % cluster_bytes != 0 ? 1 : 0);
}

int rebuild_chain(uint32_t count, uint32_t start, uint32_t max_cluster) {
    if (count == 0) return 0;
    // The walk looks at the clusters once before it links any, so that a
    // file the disk has no room for leaves the FAT in memory as it was.
    if (start < 2 || start > max_cluster || !enough_free_clusters(count, start, max_cluster)) return 1;
    uint32_t previous = start;
    uint32_t end = fat_chain_end();
    for (uint32_t current = start; count > 0; current = next_cluster(current, max_cluster)) {
        if (fat_get(current) != FAT_ENTRY_FREE) continue;
        fat_set(previous, current);
        fat_set(current, end);
        previous = current;
        --count;
    }
    return 0;
}
