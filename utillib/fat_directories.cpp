// Whole directories in memory, read and written as raw sectors, and the
// one sector of a directory that holds an entry.
#include <span>

#include "platform/little_endian.h"
#include "utillib/fat.h"
#include "utillib/frame.h"

namespace {

constexpr uint32_t MAX_DIRECTORY_ENTRIES = 65535;  // what the 16-bit entry count holds

// A sector size of 0 becomes 1 here, so that the divisions by it below cannot divide by zero.
uint32_t sector_bytes(const DriveParams& params) { return params.bytes_per_sector == 0 ? 1 : params.bytes_per_sector; }

// The fixed root area ends where the data area begins. When the two sector numbers leave no room
// between them the answer is 0, as the unsigned subtraction would wrap to a huge count.
uint32_t root_sectors(const DriveParams& params) {
    return params.first_data_sector > params.first_root_sector ? params.first_data_sector - params.first_root_sector
                                                               : 0;
}

// Clusters are numbered from 2. Any value outside the range ends a walk along a chain, so 0, 1 and
// numbers above max_cluster are never turned into a sector.
bool in_data_area(const DriveParams& params, uint32_t cluster) { return cluster >= 2 && cluster <= params.max_cluster; }

// The clusters of a chain that read_directory takes.
uint32_t chain_length(const DriveParams& params, uint32_t first) {
    uint32_t limit = directory_cluster_limit(params);
    uint32_t count = 0;
    // The count limit also ends a chain that loops back on itself, which would otherwise be
    // followed forever.
    for (uint32_t cluster = first; count < limit && in_data_area(params, cluster); cluster = fat_get(cluster)) {
        count++;
    }
    return count;
}

uint8_t* entry_bytes(DirBuffer* dir) { return reinterpret_cast<uint8_t*>(dir->entries); }

const uint8_t* entry_bytes(const DirBuffer* dir) { return reinterpret_cast<const uint8_t*>(dir->entries); }

// The bytes of a directory's entries, from byte `at` on (none past the end).
std::span<const uint8_t> entry_span(const DirBuffer* dir, size_t at) {
    size_t size = static_cast<size_t>(dir->entry_count) * 32;
    return at <= size ? std::span<const uint8_t>(entry_bytes(dir) + at, size - at) : std::span<const uint8_t>{};
}

}  // namespace

// The start cluster is stored little-endian in two halves, and the high one counts only with
// 32-bit FAT entries: high 1 and low 2 give 65538 there, but 2 on other volumes.
uint32_t entry_start_cluster(const DriveParams& params, const DirEntry& entry) {
    uint32_t low = get_le16(reinterpret_cast<const uint8_t*>(&entry.start_cluster));
    if (fat_entry_bits(params) != 32) return low;
    return static_cast<uint32_t>(get_le16(reinterpret_cast<const uint8_t*>(&entry.start_high))) << 16 | low;
}

// A result of 0 stands for the fixed root area, which has no chain; callers test for it. With
// 32-bit entries the root is itself a chain, so 0 is replaced by its first cluster.
uint32_t directory_chain_start(const DriveParams& params, uint32_t start_cluster) {
    if (start_cluster == 0 && fat_entry_bits(params) == 32) return params.root_cluster;
    return start_cluster;
}

uint32_t directory_cluster_limit(const DriveParams& params) {
    uint32_t per_cluster = cluster_size(params) / 32;
    // Rounding down keeps the entry count within 16 bits. Clusters of 4096 bytes hold 128 entries,
    // so 511 clusters are allowed, which is 65408 entries.
    uint32_t limit = per_cluster == 0 ? 0 : MAX_DIRECTORY_ENTRIES / per_cluster;
    return limit > params.max_cluster ? params.max_cluster : limit;
}

// Stores the chain's cluster numbers in order, at most `room` of them, and returns how many. It
// stops by the same rules as chain_length, so clusters[i] is where read_directory finds the i-th
// cluster of its buffer. The fixed root area gives 0.
uint32_t directory_clusters(const DriveParams& params, uint32_t start_cluster, uint32_t* clusters, uint32_t room) {
    uint32_t first = directory_chain_start(params, start_cluster);
    if (first == 0) return 0;
    uint32_t limit = directory_cluster_limit(params);
    if (limit > room) limit = room;
    uint32_t count = 0;
    for (uint32_t cluster = first; count < limit && in_data_area(params, cluster); cluster = fat_get(cluster)) {
        clusters[count++] = cluster;
    }
    return count;
}

// Sizes the buffer first, then reads into it. *dir is set before the first sector is read, so
// after `failed` the caller still has a buffer to release; after `no_memory` *dir is untouched.
DirectoryResult read_directory(const DriveParams& params, uint32_t start_cluster, DirBuffer** dir) {
    uint32_t first = directory_chain_start(params, start_cluster);
    uint32_t size = 0;
    if (first == 0) {
        uint32_t sectors = root_sectors(params);
        // With 512-byte sectors this is 2097120 / 512 = 4095 whole sectors, or 65520 entries.
        uint32_t limit = MAX_DIRECTORY_ENTRIES * 32 / sector_bytes(params);
        size = (sectors < limit ? sectors : limit) * params.bytes_per_sector;
    } else {
        size = chain_length(params, first) * cluster_size(params);
    }
    auto* buffer = static_cast<DirBuffer*>(alloc_block(size + DIR_BUFFER_HEADER));
    if (buffer == nullptr) {
        exit_code = 1;
        return DirectoryResult::no_memory;
    }
    buffer = dir_buffer_in(buffer, static_cast<uint16_t>(size / 32));
    *dir = buffer;
    std::span<uint8_t> out(entry_bytes(buffer), size);
    if (first == 0) {
        uint32_t sectors = size / sector_bytes(params);
        if (sectors != 0 && read_sectors(params.drive, FirstSector{params.first_root_sector},
                                         SectorCount{static_cast<uint16_t>(sectors)}, out) != 0) {
            return DirectoryResult::failed;
        }
        return DirectoryResult::done;
    }
    uint32_t per_cluster = cluster_size(params);
    uint32_t clusters = per_cluster == 0 ? 0 : size / per_cluster;
    uint32_t cluster = first;
    for (uint32_t i = 0; i < clusters && in_data_area(params, cluster); i++) {
        if (read_sectors(params.drive, FirstSector{cluster_to_sector(params, cluster)},
                         SectorCount{static_cast<uint16_t>(params.cluster_mask + 1)},
                         out.subspan(static_cast<size_t>(i) * per_cluster)) != 0) {
            return DirectoryResult::failed;
        }
        cluster = fat_get(cluster);
    }
    return DirectoryResult::done;
}

DirectoryResult write_directory(const DriveParams& params, uint32_t start_cluster, const DirBuffer* dir) {
    std::span<const uint8_t> in = entry_span(dir, 0);
    uint32_t size = static_cast<uint32_t>(dir->entry_count) * 32;
    uint32_t first = directory_chain_start(params, start_cluster);
    if (first == 0) {
        uint32_t sectors = size / sector_bytes(params);
        if (sectors != 0 && write_sectors(params.drive, FirstSector{params.first_root_sector},
                                          SectorCount{static_cast<uint16_t>(sectors)}, in) != 0) {
            return DirectoryResult::failed;
        }
        return DirectoryResult::done;
    }
    // Cluster by cluster along the chain, as it was read; clusters that
    // follow each other on the disk go out in one absolute write.
    uint32_t per_cluster = cluster_size(params);
    // cluster_mask is one less than the sectors of a cluster.
    uint32_t sectors_per_cluster = params.cluster_mask + 1u;
    uint32_t clusters = per_cluster == 0 ? 0 : size / per_cluster;
    uint32_t run_first_index = 0;
    uint32_t run_length = 0;
    uint32_t run_first_cluster = 0;
    uint32_t cluster = first;
    // For a chain 5, 6, 9 the first pass opens a run at 5, the second ends it because 9 does not
    // follow 6, and both clusters go out together from buffer index 0. Cluster 9 is then written
    // alone from index 2.
    for (uint32_t i = 0; i < clusters && in_data_area(params, cluster); i++) {
        uint32_t next = fat_get(cluster);
        if (run_length == 0) {
            run_first_index = i;
            run_first_cluster = cluster;
        }
        run_length++;
        // A chain that now leaves the data area (the FAT changed since the
        // read) ends the run too, so that what was taken is still written.
        bool run_ends = i + 1 == clusters || next != cluster + 1 || !in_data_area(params, next) ||
                        (run_length + 1) * sectors_per_cluster > 0xFFFF;
        // The sector count of a write is 16 bits, so a run also ends when one more cluster would
        // exceed it: at 8 sectors a cluster, after 8191 clusters.
        if (run_ends) {
            if (write_sectors(params.drive, FirstSector{cluster_to_sector(params, run_first_cluster)},
                              SectorCount{static_cast<uint16_t>(run_length * sectors_per_cluster)},
                              in.subspan(static_cast<size_t>(run_first_index) * per_cluster)) != 0) {
                return DirectoryResult::failed;
            }
            run_length = 0;
        }
        cluster = next;
    }
    return DirectoryResult::done;
}

// `chain` is the list directory_clusters fills, long enough to cover `index`, or nullptr for the
// fixed root area. With 512-byte sectors and 4096-byte clusters, index 200 is byte 6400: chain[1],
// 2304 bytes in, so its sector 4.
DirectoryResult write_directory_sector(const DriveParams& params, const uint32_t* chain, const DirBuffer* dir,
                                       uint16_t index) {
    uint32_t bps = sector_bytes(params);
    uint32_t offset = static_cast<uint32_t>(index) * 32;
    uint32_t sector = 0;
    if (chain == nullptr) {
        sector = params.first_root_sector + offset / bps;
    } else {
        uint32_t per_cluster = cluster_size(params);
        sector = cluster_to_sector(params, chain[offset / per_cluster]) + offset % per_cluster / bps;
    }
    // The offset is rounded down to the sector's start, as a whole sector is written: byte 6400
    // gives 6144. Changes in memory to neighbouring entries of that sector reach the disk too.
    std::span<const uint8_t> bytes = entry_span(dir, offset / bps * bps);
    return write_sectors(params.drive, FirstSector{sector}, SectorCount{1}, bytes) == 0 ? DirectoryResult::done
                                                                                        : DirectoryResult::failed;
}

// The block must hold DIR_BUFFER_HEADER bytes plus 32 for each entry. `entries` points into the
// same block, so one free releases both, and a byte copy of the block would still point at the old
// entries. The entries themselves are not cleared.
DirBuffer* dir_buffer_in(void* block, uint16_t entry_count) {
    auto* dir = static_cast<DirBuffer*>(block);
    dir->entry_count = entry_count;
    dir->entries = reinterpret_cast<DirEntry*>(static_cast<uint8_t*>(block) + DIR_BUFFER_HEADER);
    return dir;
}

void release_directory(DirBuffer* dir) {
    if (dir != nullptr) {
        free_block(dir, static_cast<uint32_t>(dir->entry_count) * 32 + DIR_BUFFER_HEADER);
    }
}
