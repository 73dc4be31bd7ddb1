/*
 * Keeps a file's clusters as runs in memory and changes them together with the FAT and the bitmap
 * on the volume. chain_load builds the runs, chain_offset and chain_run_bytes turn file positions
 * into volume positions, and chain_grow and chain_cut alter both sides. The runs and their start
 * indexes are parallel lists and must change together. The position functions need a chain that
 * holds at least one cluster.
 */
#include "exfat/exfat_chain.h"

#include <algorithm>

namespace {

// A cluster that follows the last one lengthens its run, any other opens a new run: clusters 5, 6,
// 9 give runs of 2 from 5 and 1 from 9, with starts 0 and 2.
void append(ExfatChain* chain, uint32_t cluster) {
    if (!chain->runs.empty() && chain->runs.back().first + chain->runs.back().count == cluster) {
        chain->runs.back().count++;
    } else {
        chain->runs.push_back(ClusterRun{cluster, 1});
        chain->starts.push_back(chain->clusters);
    }
    chain->clusters++;
}

uint32_t last_cluster(const ExfatChain& chain) { return chain.runs.back().first + chain.runs.back().count - 1; }

// Finds the last run that starts at or before the index. With starts 0 and 2, index 1 lies in run
// 0 and index 2 in run 1. The first start is 0, so any chain with clusters has an answer; an empty
// one has none.
size_t run_of(const ExfatChain& chain, uint64_t index) {
    auto it = std::upper_bound(chain.starts.begin(), chain.starts.end(), index);
    return static_cast<size_t>(it - chain.starts.begin()) - 1;
}

uint32_t cluster_at(const ExfatChain& chain, uint64_t index) {
    size_t r = run_of(chain, index);
    return chain.runs[r].first + static_cast<uint32_t>(index - chain.starts[r]);
}

// Keeps the first `keep` clusters of the runs.
void keep_first(ExfatChain* chain, uint64_t keep) {
    if (keep >= chain->clusters) {
        return;
    }
    if (keep == 0) {
        chain->runs.clear();
        chain->starts.clear();
    } else {
        size_t r = run_of(*chain, keep - 1);
        chain->runs.resize(r + 1);
        chain->starts.resize(r + 1);
        chain->runs[r].count = static_cast<uint32_t>(keep - chain->starts[r]);
    }
    chain->clusters = keep;
}

// Links every cluster of a contiguous file in the FAT, so that it may grow
// as a chain.
bool write_chain(ExfatVolume* v, const ExfatChain& chain) {
    for (const ClusterRun& r : chain.runs) {
        for (uint32_t i = 0; i < r.count; i++) {
            uint32_t c = r.first + i;
            // A contiguous chain is one run, so linking each cluster to the next number and ending
            // the last is the whole chain.
            if (!fat_set(v, c, i + 1 < r.count ? c + 1 : EXFAT_FAT_END)) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

bool chain_load(ExfatVolume* v, uint32_t first, bool contiguous, uint64_t length, ExfatChain* chain) {
    *chain = ExfatChain{};
    chain->first = first;
    chain->contiguous = contiguous;
    if (first == 0) {
        // First cluster 0 means a file with no clusters, which is sound only when its length is 0
        // too.
        chain->damaged = length != 0;
        return true;
    }
    uint64_t cb = v->geometry.cluster_bytes;
    uint64_t need = (length + cb - 1) / cb;
    if (contiguous) {
        // The last cluster number is cluster_count + 1. With 100 clusters, a file from 99 that
        // needs 5 gets only 99 to 101, so fit is 3 and the chain is marked damaged.
        uint64_t last_valid = static_cast<uint64_t>(v->geometry.cluster_count) + 1;
        uint64_t fit = exfat_cluster_valid(*v, first) ? std::min<uint64_t>(need, last_valid - first + 1) : 0;
        if (fit > 0) {
            chain->runs.push_back(ClusterRun{first, static_cast<uint32_t>(fit)});
            chain->starts.push_back(0);
            chain->clusters = fit;
        }
        chain->damaged = fit < need;
        return true;
    }
    // A chain that comes round again is cut where it does: the cluster met
    // again is compared with one kept at doubling distances, so the walk
    // ends within twice the chain's length and needs no memory of it.
    uint32_t cluster = first;
    // 0 is no cluster of the heap, so nothing matches until a first cluster has been kept.
    uint32_t kept = 0;
    uint64_t kept_at = 0;
    uint64_t since_kept = 0;
    uint64_t distance = 1;
    while (exfat_cluster_valid(*v, cluster)) {
        if (cluster == kept) {
            // The loop is `round` clusters long; it begins at the first
            // cluster that the one `round` later repeats.
            uint64_t round = chain->clusters - kept_at;
            // The cluster just met is not in the runs yet, so the index one past the end stands
            // for it. For the links 5, 6, 7, 6 the walk holds 5, 6, 7, 6 and meets 7 again, kept
            // at index 2: the round is 4 - 2 = 2, the loop begins at index 1, and the first 3
            // clusters stay.
            auto at = [&](uint64_t i) { return i < chain->clusters ? cluster_at(*chain, i) : cluster; };
            uint64_t begin = 0;
            while (at(begin) != at(begin + round)) {
                begin++;
            }
            keep_first(chain, begin + round);
            chain->damaged = true;
            return true;
        }
        append(chain, cluster);
        // The kept cluster moves to index 0, 2, 6, 14 and so on. Once the distance is at least as
        // long as the loop, the walk must come back to it before it moves again.
        if (++since_kept == distance) {
            kept = cluster;
            kept_at = chain->clusters - 1;
            since_kept = 0;
            distance *= 2;
        }
        uint32_t next = 0;
        if (!fat_get(v, cluster, &next)) {
            return false;
        }
        if (next == EXFAT_FAT_END) {
            // Only a chain too short for the length is damaged; one with clusters to spare is
            // accepted whole.
            chain->damaged = chain->clusters < need;
            return true;
        }
        cluster = next;
    }
    chain->damaged = true;
    return true;
}

// With clusters of 4,096 bytes, byte 5,000 is byte 904 of the file's cluster 1, wherever its run
// puts that cluster.
uint64_t chain_offset(const ExfatVolume& v, const ExfatChain& chain, uint64_t at) {
    uint64_t cb = v.geometry.cluster_bytes;
    uint64_t index = at / cb;
    size_t r = run_of(chain, index);
    uint32_t cluster = chain.runs[r].first + static_cast<uint32_t>(index - chain.starts[r]);
    return exfat_cluster_offset(v, cluster) + at % cb;
}

uint64_t chain_run_bytes(const ExfatVolume& v, const ExfatChain& chain, uint64_t at) {
    uint64_t cb = v.geometry.cluster_bytes;
    size_t r = run_of(chain, at / cb);
    // Runs count from the start of the file here, so the result is what a caller can move in one
    // piece before it must ask for a new offset.
    uint64_t end = (chain.starts[r] + chain.runs[r].count) * cb;
    return end - at;
}

bool chain_grow(ExfatVolume* v, ExfatChain* chain, uint64_t clusters) {
    while (chain->clusters < clusters) {
        uint32_t cluster = 0;
        bool used = true;
        if (chain->clusters > 0) {
            // The cluster right after the last is tried first, since only that one lets a
            // contiguous file stay contiguous and a run grow. The search from next_free is for
            // when it is taken or past the volume's end.
            uint32_t after = last_cluster(*chain) + 1;
            if (exfat_cluster_valid(*v, after) && !bitmap_get(v, after, &used)) {
                return false;
            }
            if (exfat_cluster_valid(*v, after) && !used) {
                cluster = after;
            }
        }
        if (cluster == 0 && !bitmap_find_free(v, v->next_free, &cluster)) {
            return false;
        }
        if (cluster == 0) {
            return true;  // the volume is full
        }
        if (!bitmap_set(v, cluster, true)) {
            return false;
        }
        v->next_free = cluster + 1;
        // The first cluster of an empty chain makes it contiguous, whatever it was before, and so
        // needs no FAT entry.
        if (chain->clusters == 0) {
            chain->first = cluster;
            chain->contiguous = true;
        } else if (chain->contiguous && cluster != last_cluster(*chain) + 1) {
            // It can no longer stay one run: its clusters go into the FAT.
            if (!write_chain(v, *chain)) {
                return false;
            }
            chain->contiguous = false;
        }
        if (!chain->contiguous) {
            // The new cluster gets its end mark before the old last one points to it, so the chain
            // never leads into an entry with an old value. The old last is read from the runs,
            // which is why the cluster is appended only afterwards.
            if (!fat_set(v, cluster, EXFAT_FAT_END) || !fat_set(v, last_cluster(*chain), cluster)) {
                return false;
            }
        }
        append(chain, cluster);
    }
    return true;
}

bool chain_cut(ExfatVolume* v, ExfatChain* chain, uint64_t keep) {
    if (keep >= chain->clusters) {
        return true;
    }
    std::vector<ClusterRun> gone;
    // Finds the run the cut falls in and how many of its clusters stay. For runs of 4 from 10 and
    // 3 from 20, keeping 5 gives run 1 with 1 cluster kept, so 20 becomes the end and 21 and 22
    // are freed. Keeping 4 falls at the end of run 0, and run 1 goes whole.
    size_t r = keep == 0 ? 0 : run_of(*chain, keep - 1);
    uint64_t in_run = keep == 0 ? 0 : keep - chain->starts[r];
    if (keep > 0 && !chain->contiguous) {
        uint32_t last = chain->runs[r].first + static_cast<uint32_t>(in_run) - 1;
        if (!fat_set(v, last, EXFAT_FAT_END)) {
            return false;
        }
    }
    if (in_run < chain->runs[r].count || keep == 0) {
        gone.push_back(ClusterRun{chain->runs[r].first + static_cast<uint32_t>(in_run),
                                  chain->runs[r].count - static_cast<uint32_t>(in_run)});
    }
    gone.insert(gone.end(), chain->runs.begin() + static_cast<long>(r) + 1, chain->runs.end());
    for (const ClusterRun& g : gone) {
        for (uint32_t i = 0; i < g.count; i++) {
            // A contiguous file has no links to clear, so only its bits change. For a chain the
            // FAT entry is zeroed before the bit makes the cluster free to others.
            if ((!chain->contiguous && !fat_set(v, g.first + i, 0)) || !bitmap_set(v, g.first + i, false)) {
                return false;
            }
        }
    }
    // The runs are shortened only when every cluster has been freed, so after a failure the chain
    // in memory still lists the clusters it had.
    keep_first(chain, keep);
    if (keep == 0) {
        chain->first = 0;
        chain->contiguous = false;
    }
    return true;
}
