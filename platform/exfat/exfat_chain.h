// The clusters of one file or directory of an exFAT volume: a contiguous
// run (NoFatChain) or a FAT chain, as runs of clusters; where a byte of it
// lies; its growth (a contiguous file that cannot stay contiguous becomes
// a FAT chain) and its cut.  The bitmap is marked before a cluster joins,
// and a cluster leaves before its bit is cleared, so a failure between the
// steps leaves lost clusters, never a cluster of two files.
#pragma once

#include <cstdint>
#include <vector>

#include "exfat/exfat_volume.h"

struct ExfatChain {
    std::vector<ClusterRun> runs;
    std::vector<uint64_t> starts;  // the index in the file of each run's first cluster
    uint64_t clusters = 0;
    uint32_t first = 0;
    bool contiguous = false;
    bool damaged = false;  // a chain that leaves the volume, loops, or ends short
};

// Loads the clusters of a file: `length` bytes from `first`, contiguous or
// chained.  A chain is followed to its end, and cut where it leaves the
// volume or comes round to a cluster it holds already; a contiguous file
// takes the clusters its length needs, cut at the volume's end.  False when
// the FAT cannot be read.
[[nodiscard]] bool chain_load(ExfatVolume* v, uint32_t first, bool contiguous, uint64_t length, ExfatChain* chain);

// The volume byte of byte `at` of the file (at < clusters x cluster size).
uint64_t chain_offset(const ExfatVolume& v, const ExfatChain& chain, uint64_t at);

// The bytes from `at` that lie in one run of the chain.
uint64_t chain_run_bytes(const ExfatVolume& v, const ExfatChain& chain, uint64_t at);

// Adds clusters until the chain holds `clusters`, or the volume is full
// (true, with fewer).  False when the FAT or bitmap cannot be written.
[[nodiscard]] bool chain_grow(ExfatVolume* v, ExfatChain* chain, uint64_t clusters);

// Frees the clusters past the first `keep`.  False when the FAT or bitmap
// cannot be written.
[[nodiscard]] bool chain_cut(ExfatVolume* v, ExfatChain* chain, uint64_t keep);
