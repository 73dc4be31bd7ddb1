#include "fat/fat_files.h"

#include <algorithm>

#include "drives/drive.h"
#include "fat/fat_clock.h"
#include "platform/dos.h"

namespace {

// Cuts a chain that came round to a cluster it held already back to its
// clusters before the repeat.  `period` is the length of the loop: the
// first repeat is the first cluster equal to the one `period` places on.
void cut_at_repeat(std::vector<uint32_t>* chain, size_t period) {
    for (size_t i = 0; i + period < chain->size(); i++) {
        if ((*chain)[i] == (*chain)[i + period]) {
            chain->resize(i + period);
            return;
        }
    }
}

// Follows the chain from the entry's start cluster.  The walk stops at the
// end mark; anything else that stops it (a free or reserved value, a number
// outside the volume, a cluster met twice) marks the chain damaged.  A loop
// is found by Brent's method (a marker cluster moved to each power of two
// of steps), so the walk needs no memory of the volume's size and ends
// within a few times the loop's length.
DosError load_chain(FatVolume* v, FatFileNode* node) {
    node->chain.clear();
    node->chain_damaged = false;
    uint32_t c = entry_cluster(v->layout, node->entry);
    if (c == 0) {
        node->chain_damaged = entry_size(node->entry) != 0;
        node->chain_known = true;
        return DosError::ok;
    }
    uint32_t marker = 0;
    size_t power = 1;
    size_t since_marker = 0;
    for (;;) {
        if (!fat_map_is_next(v->fat, c)) {
            node->chain_damaged = true;
            break;
        }
        if (c == marker) {
            cut_at_repeat(&node->chain, since_marker + 1);
            node->chain_damaged = true;
            break;
        }
        node->chain.push_back(c);
        if (++since_marker == power) {
            marker = c;
            power *= 2;
            since_marker = 0;
        }
        uint32_t next = 0;
        if (fat_map_get(&v->fat, c, &next) != FatMapResult::ok) {
            node->chain.clear();
            return DRIVE_CRITICAL;
        }
        if (next >= FAT_MAP_END_FIRST) {
            break;
        }
        c = next;
    }
    node->chain_known = true;
    return DosError::ok;
}

DosError ensure_chain(FatVolume* v, FatFileNode* node) {
    DosError r = file_refresh(v, node);
    if (r != DosError::ok) {
        return r;
    }
    return node->chain_known ? DosError::ok : load_chain(v, node);
}

uint64_t clusters_for(const FatVolume& v, uint64_t bytes) {
    return (bytes + v.layout.cluster_bytes - 1) / v.layout.cluster_bytes;
}

// Grows the chain to `want` clusters, or as far as the free clusters go.
DosError grow_chain(FatVolume* v, FatFileNode* node, uint64_t want) {
    while (node->chain.size() < want) {
        uint32_t c = 0;
        if (fat_map_allocate(&v->fat, &c) != FatMapResult::ok) {
            return DRIVE_CRITICAL;
        }
        if (c == 0) {
            return DosError::ok;
        }
        if (node->chain.empty()) {
            set_entry_cluster(v->layout, node->entry, c);
        } else if (fat_map_set(&v->fat, node->chain.back(), c) != FatMapResult::ok) {
            (void)fat_map_set(&v->fat, c, FAT_MAP_FREE);  // the failure above is the answer
            return DRIVE_CRITICAL;
        }
        node->chain.push_back(c);
    }
    return DosError::ok;
}

// Cuts the chain to `keep` clusters, freeing the rest.
DosError cut_chain(FatVolume* v, FatFileNode* node, uint64_t keep) {
    if (node->chain.size() <= keep) {
        return DosError::ok;
    }
    if (!fat_map_can_change(&v->fat)) {
        return DRIVE_CRITICAL;  // the file keeps its clusters
    }
    DosError result = DosError::ok;
    for (size_t i = keep; i < node->chain.size(); i++) {
        if (fat_map_set(&v->fat, node->chain[i], FAT_MAP_FREE) != FatMapResult::ok) {
            result = DRIVE_CRITICAL;
        }
    }
    node->chain.resize(keep);
    if (keep == 0) {
        set_entry_cluster(v->layout, node->entry, 0);
    } else if (fat_map_set(&v->fat, node->chain.back(), FAT_MAP_END) != FatMapResult::ok) {
        result = DRIVE_CRITICAL;
    }
    return result;
}

// Moves bytes between a buffer and the file's clusters, in one device
// transfer per run of consecutive clusters: into `read_into`, or from
// `write_from` when that is given.
DosError transfer(FatVolume* v, FatFileNode* node, uint32_t position, uint8_t* read_into, const uint8_t* write_from,
                  uint64_t count, uint64_t* done) {
    uint32_t cb = v->layout.cluster_bytes;
    *done = 0;
    while (*done < count) {
        uint64_t p = position + *done;
        uint64_t k = p / cb;
        if (k >= node->chain.size()) {
            return DRIVE_CRITICAL;
        }
        uint64_t offset_in_run = p % cb;
        uint64_t run_bytes = cb - offset_in_run;
        uint64_t j = k;
        while (*done + run_bytes < count && j + 1 < node->chain.size() && node->chain[j + 1] == node->chain[j] + 1) {
            j++;
            run_bytes += cb;
        }
        uint64_t take = std::min(run_bytes, count - *done);
        uint64_t offset = cluster_offset(*v, node->chain[k]) + offset_in_run;
        uint64_t moved = 0;
        if (write_from != nullptr) {
            volume_data_written(v, offset, take);
        }
        DeviceResult r = write_from != nullptr ? device_write(v->device, offset, write_from + *done, take, &moved)
                                               : device_read(v->device, offset, read_into + *done, take, &moved);
        *done += moved;
        if (r != DeviceResult::ok) {
            return DRIVE_CRITICAL;
        }
    }
    return DosError::ok;
}

void stamp(FatFileNode* node) {
    node->written = true;
    node->entry[11] |= DOS_ATTR_ARCHIVE;
    if (!node->time_set) {
        uint16_t time = 0;
        uint16_t date = 0;
        fat_clock_now(&time, &date);
        set_entry_time(node->entry, time, date);
    }
}

// The end of every change: the FAT to all copies, then the entry.
DosError finish_change(FatVolume* v, FatFileNode* node, DosError result) {
    if (fat_map_commit(&v->fat) != FatMapResult::ok) {
        result = DRIVE_CRITICAL;
    }
    DosError r = file_store_entry(v, node);
    return result != DosError::ok ? result : r;
}

DosError set_size(FatVolume* v, FatFileNode* node, uint32_t position) {
    uint32_t size = entry_size(node->entry);
    if (position == size) {
        return DosError::ok;
    }
    uint64_t need = clusters_for(*v, position);
    DosError r = DosError::ok;
    if (position < size) {
        r = cut_chain(v, node, need);
    } else {
        if (node->chain_damaged) {
            return DRIVE_CRITICAL;
        }
        size_t had = node->chain.size();
        r = grow_chain(v, node, need);
        if (r == DosError::ok && node->chain.size() < need) {
            // No room for the new length: the file stays as it was.
            r = cut_chain(v, node, had);
            stamp(node);
            return finish_change(v, node, r);
        }
    }
    if (r == DosError::ok) {
        set_entry_size(node->entry, position);
    }
    stamp(node);
    return finish_change(v, node, r);
}

}  // namespace

DosError file_refresh(FatVolume* volume, FatFileNode* node) {
    if (node->generation == volume->generation) {
        return DosError::ok;
    }
    uint8_t entry[32];
    DosError r = dir_read_entry(volume, node->place, entry);
    if (r != DosError::ok) {
        return r;
    }
    std::copy(entry, entry + 32, node->entry);
    node->chain_known = false;
    node->chain.clear();
    node->generation = volume->generation;
    return DosError::ok;
}

DosError file_store_entry(FatVolume* volume, FatFileNode* node) {
    return dir_write_entry(volume, node->place, node->entry);
}

DosError file_read(FatVolume* volume, FatFileNode* node, uint32_t position, void* buffer, uint32_t count,
                   uint32_t* done) {
    *done = 0;
    DosError r = ensure_chain(volume, node);
    if (r != DosError::ok) {
        return r;
    }
    uint32_t size = entry_size(node->entry);
    if (position >= size || count == 0) {
        return DosError::ok;
    }
    uint64_t n = std::min<uint64_t>(count, size - position);
    uint64_t moved = 0;
    r = transfer(volume, node, position, static_cast<uint8_t*>(buffer), nullptr, n, &moved);
    *done = static_cast<uint32_t>(moved);
    return r;
}

DosError file_write(FatVolume* volume, FatFileNode* node, uint32_t position, const void* buffer, uint32_t count,
                    uint32_t* done) {
    *done = 0;
    DosError r = ensure_chain(volume, node);
    if (r != DosError::ok) {
        return r;
    }
    if (count == 0) {
        return set_size(volume, node, position);
    }
    if (count > 0xFFFFFFFFu - position) {
        count = 0xFFFFFFFFu - position;
        if (count == 0) {
            return DosError::ok;
        }
    }
    uint64_t end = static_cast<uint64_t>(position) + count;
    uint64_t need = clusters_for(*volume, end);
    size_t had = node->chain.size();
    if (need > had) {
        if (node->chain_damaged) {
            return DRIVE_CRITICAL;
        }
        r = grow_chain(volume, node, need);
    }

    uint64_t room = static_cast<uint64_t>(node->chain.size()) * volume->layout.cluster_bytes;
    uint64_t writable = 0;
    if (r == DosError::ok && room > position) {
        writable = std::min<uint64_t>(end, room) - position;
    }
    uint64_t moved = 0;
    if (writable > 0) {
        r = transfer(volume, node, position, nullptr, static_cast<const uint8_t*>(buffer), writable, &moved);
    }
    *done = static_cast<uint32_t>(moved);

    uint32_t size = entry_size(node->entry);
    if (moved > 0 && position + moved > size) {
        size = static_cast<uint32_t>(position + moved);
        set_entry_size(node->entry, size);
    }
    // Clusters taken for bytes that never arrived go back.
    uint64_t keep = std::max<uint64_t>(had, clusters_for(*volume, size));
    if (cut_chain(volume, node, keep) != DosError::ok) {
        r = DRIVE_CRITICAL;
    }
    stamp(node);
    return finish_change(volume, node, r);
}

DosError file_held_bytes(FatVolume* volume, FatFileNode* node, uint32_t* bytes) {
    *bytes = 0;
    DosError r = ensure_chain(volume, node);
    if (r != DosError::ok) {
        return r;
    }
    uint64_t cb = volume->layout.cluster_bytes;
    uint64_t held = static_cast<uint64_t>(node->chain.size()) * cb;
    uint64_t largest = 0xFFFFFFFFull / cb * cb;
    *bytes = static_cast<uint32_t>(std::min(held, largest));
    return DosError::ok;
}

DosError file_truncate(FatVolume* volume, FatFileNode* node) {
    DosError r = ensure_chain(volume, node);
    if (r != DosError::ok) {
        return r;
    }
    if (!node->chain.empty() && !fat_map_can_change(&volume->fat)) {
        return DRIVE_CRITICAL;  // the file stays as it is
    }
    r = cut_chain(volume, node, 0);
    set_entry_cluster(volume->layout, node->entry, 0);
    set_entry_size(node->entry, 0);
    stamp(node);
    return finish_change(volume, node, r);
}
