// Giving an erased file a new cluster chain in the FAT in memory.
#pragma once

#include <cstdint>

// The clusters a file of `size` bytes takes: size / cluster_bytes, rounded
// up (without the 32-bit overflow of size + cluster_bytes - 1).
uint32_t clusters_for_size(uint32_t size, uint32_t cluster_bytes);

// Links `count` clusters from the free cluster `start`: the start cluster,
// then the next free clusters in ascending order, wrapping once from
// max_cluster to cluster 2; the last ends the chain.  0 done (a count of 0
// changes nothing); 1 when the disk has no more free clusters for them, and
// then nothing is changed.
[[nodiscard]] int rebuild_chain(uint32_t count, uint32_t start, uint32_t max_cluster);
