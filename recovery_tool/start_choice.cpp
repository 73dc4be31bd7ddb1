// Candidates, their evidence and the claims of stronger entries.
#include "start_choice.h"

#include <algorithm>
#include <span>
#include <vector>

#include "chain_rebuild.h"
#include "content_evidence.h"
#include "entry_listing.h"
#include "utillib/fat.h"
#include "utillib/frame.h"

namespace {

constexpr uint32_t HIGH_STEP = 65536;
// The bytes of a candidate's first cluster that are looked at.
constexpr uint32_t LOOK_BYTES = 4096;

struct Candidate {
    uint16_t entry;
    uint32_t cluster;
    uint8_t evidence;
};

struct Interval {
    uint32_t first;
    uint32_t last;
};

// Clusters claimed by the entries decided so far: intervals, sorted and
// merged by settle_claims before they are looked up.
struct Claims {
    std::vector<Interval> intervals;
};

void settle_claims(Claims* claims) {
    std::vector<Interval>& v = claims->intervals;
    std::sort(v.begin(), v.end(), [](const Interval& a, const Interval& b) { return a.first < b.first; });
    size_t out = 0;
    for (const Interval& next : v) {
        if (out > 0 && next.first <= v[out - 1].last + 1) {
            v[out - 1].last = std::max(v[out - 1].last, next.last);
        } else {
            v[out++] = next;
        }
    }
    v.resize(out);
}

bool is_claimed(const Claims& claims, uint32_t cluster) {
    const std::vector<Interval>& v = claims.intervals;
    auto after = std::upper_bound(v.begin(), v.end(), cluster,
                                  [](uint32_t c, const Interval& interval) { return c < interval.first; });
    return after != v.begin() && (after - 1)->last >= cluster;
}

void claim_chain(Claims* claims, uint32_t count, uint32_t start, uint32_t max_cluster) {
    uint32_t spans[2][2];
    int n = chain_span(count == 0 ? 1 : count, start, max_cluster, spans);
    for (int i = 0; i < n; ++i) claims->intervals.push_back({spans[i][0], spans[i][1]});
}

uint32_t free_clusters(uint32_t max_cluster) {
    uint32_t count = 0;
    for (uint32_t c = 2; c <= max_cluster; ++c)
        if (fat_get(c) == FAT_ENTRY_FREE) ++count;
    return count;
}

// A signature's evidence grows to EVIDENCE_WHOLE when the type's end mark
// lies where the chain built from `cluster` would end the file.
uint8_t whole_evidence(const DriveParams& params, const uint8_t* entry, uint32_t cluster, std::vector<uint8_t>* bytes) {
    uint32_t size = dir_entry_size(entry);
    uint32_t bytes_per_cluster = cluster_size(params);
    uint32_t spans[2][2];
    int n = chain_span(clusters_for_size(size, bytes_per_cluster), cluster, params.max_cluster, spans);
    if (size == 0 || n == 0) return EVIDENCE_SIGNATURE;
    uint32_t last = spans[n - 1][1];
    uint32_t end_in_cluster = (size - 1) % bytes_per_cluster + 1;  // the file's bytes in its last cluster
    uint32_t tail = end_in_cluster < END_LOOK_BYTES ? end_in_cluster : END_LOOK_BYTES;
    uint32_t from = end_in_cluster - tail;  // offset in the cluster of the tail's first byte
    uint32_t first_sector = from / params.bytes_per_sector;
    uint32_t sectors = (end_in_cluster - 1) / params.bytes_per_sector - first_sector + 1;
    bytes->resize(static_cast<size_t>(sectors) * params.bytes_per_sector);
    uint32_t sector = cluster_to_sector(params, last);
    if (sector == 0 || read_sectors(params.drive, FirstSector{sector + first_sector},
                                    SectorCount{static_cast<uint16_t>(sectors)}, *bytes) != 0)
        return EVIDENCE_SIGNATURE;
    const uint8_t* at = bytes->data() + (from - first_sector * params.bytes_per_sector);
    return end_fits(entry + 8, at, tail) ? EVIDENCE_WHOLE : EVIDENCE_SIGNATURE;
}

// The sectors of a cluster's first bytes that are looked at.
uint32_t look_sectors(const DriveParams& params) {
    uint32_t sectors = LOOK_BYTES / params.bytes_per_sector;
    if (sectors == 0) sectors = 1;
    uint32_t per_cluster = static_cast<uint32_t>(params.cluster_mask) + 1;
    return sectors < per_cluster ? sectors : per_cluster;
}

// A free candidate cluster whose first bytes are to be read for an entry.
struct Probe {
    uint16_t entry;
    uint32_t cluster;
};

// The evidence of each probe's cluster for its entry, into `candidates`
// (those that give any).  Probes of clusters that follow each other are
// read together, up to READ_BATCH_BYTES a call, when a whole cluster is
// looked at; a batch that cannot be read is read probe by probe, and a
// cluster that cannot be read is no evidence.
void probe_clusters(const ErasedScan& scan, std::vector<Probe>* probes, std::vector<Candidate>* candidates) {
    constexpr uint32_t READ_BATCH_BYTES = 65536;
    const DriveParams& params = scan.params;
    std::sort(probes->begin(), probes->end(), [](const Probe& a, const Probe& b) { return a.cluster < b.cluster; });
    uint32_t look = look_sectors(params);
    uint32_t look_bytes = look * params.bytes_per_sector;
    bool whole = look == static_cast<uint32_t>(params.cluster_mask) + 1;
    uint32_t batch_clusters = whole ? READ_BATCH_BYTES / look_bytes : 1;
    if (batch_clusters == 0) batch_clusters = 1;
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> tail;
    for (size_t at = 0; at < probes->size();) {
        uint32_t first = (*probes)[at].cluster;
        size_t end = at + 1;
        while (end < probes->size() && (*probes)[end].cluster - first < batch_clusters &&
               (*probes)[end].cluster - (*probes)[end - 1].cluster <= 1)
            ++end;
        uint32_t clusters = (*probes)[end - 1].cluster - first + 1;
        bytes.resize(static_cast<size_t>(clusters) * look_bytes);
        uint32_t sector = cluster_to_sector(params, first);
        bool read =
            sector != 0 && (clusters == 1 ? look : clusters * look) <= 0xFFFF &&
            read_sectors(params.drive, FirstSector{sector},
                         SectorCount{static_cast<uint16_t>(clusters == 1 ? look : clusters * look)}, bytes) == 0;
        for (size_t k = at; k < end; ++k) {
            const Probe& probe = (*probes)[k];
            const uint8_t* entry = scan_entry(scan, probe.entry);
            const uint8_t* slice = bytes.data() + static_cast<size_t>(probe.cluster - first) * look_bytes;
            if (!read) {
                // One by one, so that a cluster that cannot be read spoils no other.
                uint32_t own = cluster_to_sector(params, probe.cluster);
                if (own == 0 || read_sectors(params.drive, FirstSector{own}, SectorCount{static_cast<uint16_t>(look)},
                                             std::span<uint8_t>(bytes).subspan(
                                                 static_cast<size_t>(probe.cluster - first) * look_bytes)) != 0)
                    continue;
            }
            uint8_t evidence = content_evidence(entry + 8, slice, look_bytes, dir_entry_size(entry));
            if (evidence == EVIDENCE_SIGNATURE && type_has_end(entry + 8))
                evidence = whole_evidence(params, entry, probe.cluster, &tail);
            if (evidence != EVIDENCE_NONE) candidates->push_back({probe.entry, probe.cluster, evidence});
        }
        at = end;
    }
    std::sort(candidates->begin(), candidates->end(), [](const Candidate& a, const Candidate& b) {
        return a.entry != b.entry ? a.entry < b.entry : a.cluster < b.cluster;
    });
}

// The first candidate start of a low word within 2 .. max_cluster, and how many there are.
uint32_t first_candidate(uint32_t low) { return low >= 2 ? low : low + HIGH_STEP; }

uint32_t candidate_count(uint32_t low, uint32_t max_cluster) {
    uint32_t first = first_candidate(low);
    return first > max_cluster ? 0 : (max_cluster - first) / HIGH_STEP + 1;
}

}  // namespace

int chain_span(uint32_t count, uint32_t start, uint32_t max_cluster, uint32_t intervals[2][2]) {
    if (count == 0 || start < 2 || start > max_cluster) return 0;
    int n = 0;
    intervals[0][0] = start;
    uint32_t cluster = start;
    while (true) {
        if (fat_get(cluster) == FAT_ENTRY_FREE && --count == 0) break;
        if (cluster == max_cluster) {
            intervals[n][1] = max_cluster;
            if (++n == 2) return 0;
            intervals[n][0] = 2;
            cluster = 2;
        } else {
            ++cluster;
        }
        if (cluster == start) return 0;
    }
    intervals[n][1] = cluster;
    return n + 1;
}

void choose_starts(ErasedScan* scan) {
    const DriveParams& params = scan->params;
    if (fat_entry_bits(params) != 32 || params.max_cluster - 1 <= HIGH_STEP) return;
    uint32_t room = scan->scanned == 0 ? 1u : scan->scanned;
    scan->starts = static_cast<uint32_t*>(alloc_block(room * sizeof(uint32_t)));
    if (scan->starts == nullptr) fail_out_of_memory();

    std::vector<uint8_t> level(room, EVIDENCE_NONE);
    std::vector<Candidate> candidates;
    std::vector<Probe> probes;
    uint32_t free_count = free_clusters(params.max_cluster);
    for (uint16_t i = 0; i < scan->scanned; ++i) {
        const uint8_t* entry = scan_entry(*scan, i);
        uint32_t own = erased_start(*scan, entry);
        scan->starts[i] = own;
        if (!scan->marks[i]) continue;
        // An empty file has no cluster to look at: as on any disk, it cannot come back.
        if (dir_entry_size(entry) == 0) continue;
        if (dir_entry_word(entry, 20) != 0 || candidate_count(own, params.max_cluster) <= 1) {
            level[i] = EVIDENCE_NAMED;
            continue;
        }
        // A file the disk has no room for meets that at its turn, as any other.
        if (clusters_for_size(dir_entry_size(entry), cluster_size(params)) > free_count) continue;
        bool any_free = false;
        for (uint32_t c = first_candidate(own); c <= params.max_cluster; c += HIGH_STEP) {
            if (fat_get(c) != FAT_ENTRY_FREE) continue;
            any_free = true;
            probes.push_back({i, c});
        }
        if (any_free) scan->starts[i] = START_UNTOLD;
    }
    probe_clusters(*scan, &probes, &candidates);
    for (const Candidate& c : candidates)
        if (c.evidence > level[c.entry]) level[c.entry] = c.evidence;

    // From the strongest evidence down: an entry's candidates that a
    // stronger entry claims are no longer its own, nor are those weaker
    // than its best.  Two entries of one strength left with the same one
    // start cannot be told apart: neither gets it.
    Claims claims;
    std::vector<Candidate> kept;
    std::vector<Candidate> picked;  // the one start each entry of this strength was left with
    for (uint8_t strength = EVIDENCE_NAMED; strength > EVIDENCE_NONE; --strength) {
        settle_claims(&claims);
        Claims decided;
        picked.clear();
        size_t at = 0;
        for (uint16_t i = 0; i < scan->scanned; ++i) {
            if (!scan->marks[i] || level[i] != strength) continue;
            const uint8_t* entry = scan_entry(*scan, i);
            uint32_t need = clusters_for_size(dir_entry_size(entry), cluster_size(params));
            if (strength == EVIDENCE_NAMED) {
                // A file the disk has no room for claims nothing: its turn ends the run.
                if (start_is_free(*scan, i) && need <= free_count)
                    claim_chain(&decided, need, scan->starts[i], params.max_cluster);
                continue;
            }
            while (at < candidates.size() && candidates[at].entry < i) ++at;
            kept.clear();
            for (; at < candidates.size() && candidates[at].entry == i; ++at)
                if (candidates[at].evidence == strength && !is_claimed(claims, candidates[at].cluster))
                    kept.push_back(candidates[at]);
            if (kept.size() == 1) {
                picked.push_back(kept[0]);
                claim_chain(&decided, need, kept[0].cluster, params.max_cluster);
            }
            for (const Candidate& k : kept) decided.intervals.push_back({k.cluster, k.cluster});
        }
        std::sort(picked.begin(), picked.end(),
                  [](const Candidate& a, const Candidate& b) { return a.cluster < b.cluster; });
        for (size_t k = 0; k < picked.size(); ++k) {
            bool shared = (k > 0 && picked[k - 1].cluster == picked[k].cluster) ||
                          (k + 1 < picked.size() && picked[k + 1].cluster == picked[k].cluster);
            if (!shared) scan->starts[picked[k].entry] = picked[k].cluster;
        }
        claims.intervals.insert(claims.intervals.end(), decided.intervals.begin(), decided.intervals.end());
    }

    scan->revivable_count = 0;
    for (uint16_t i = 0; i < scan->scanned; ++i)
        if (scan->marks[i] && start_is_free(*scan, i)) ++scan->revivable_count;
}
