/*
 * Serves directory bytes from a sector cache and keeps that cache in step with the device. A read
 * that misses loads a run of sectors into read_ahead, copies them into cache slots and answers
 * from the slot it wanted. Writes go to the device first and then to the cache. volume_init has to
 * run before the other functions, and volume_forget ends the validity of what was read earlier.
 */
#include "fat/fat_volume.h"

#include <algorithm>
#include <cstring>

void volume_init(FatVolume* v) {
    const FatLayout& l = v->layout;
    fat_map_init(&v->fat, &v->layout, &v->device);
    // Counted from the root directory on, because the reserved sectors and the FATs before it hold
    // no directory.
    uint64_t wanted = static_cast<uint64_t>(l.total_sectors) - l.first_root_sector;
    sector_cache_init(&v->directories, l.bytes_per_sector, wanted, DIRECTORY_CACHE_BYTES);
    v->read_ahead.assign(DIRECTORY_READ_AHEAD_BYTES, 0);
}

bool volume_read_directory(FatVolume* v, uint64_t offset, void* out, uint32_t count, uint64_t extent_end) {
    uint32_t bps = v->layout.bytes_per_sector;
    uint64_t sector = offset / bps;
    int slot = sector_cache_find(&v->directories, sector);
    if (slot < 0) {
        uint64_t start = sector * bps;
        // The read starts at the wanted sector, not at the cluster's start. With 512-byte sectors,
        // offset 1024 and extent_end 4096 it covers 1024 to 4096; an extent_end that lies too
        // early still gives one whole sector.
        uint64_t end = std::min<uint64_t>(std::max(extent_end, start + bps), start + DIRECTORY_READ_AHEAD_BYTES);
        uint64_t moved = 0;
        // What was moved decides: a short read ahead still serves the sectors it got.
        (void)device_read(v->device, start, v->read_ahead.data(), end - start, &moved);
        // Less than one sector means the wanted one itself failed; failures further on merely
        // shorten the run.
        if (moved < bps) {
            return false;
        }
        for (uint64_t at = 0; at + bps <= moved; at += bps) {
            uint64_t key = sector + at / bps;
            // A sector cached earlier keeps its slot. The first one needs no lookup, since the
            // miss above showed it absent.
            if (at > 0 && sector_cache_find(&v->directories, key) >= 0) {
                continue;
            }
            int s = sector_cache_claim(&v->directories, key);
            if (s >= 0) {
                memcpy(sector_cache_bytes(&v->directories, s), v->read_ahead.data() + at, bps);
                v->directories.slots[s].state = SectorSlotState::data;
            }
        }
        slot = sector_cache_find(&v->directories, sector);
        if (slot < 0) {
            // No room (the cache holds no changes, so this cannot be): read it plainly.
            memcpy(out, v->read_ahead.data() + offset % bps, count);
            return true;
        }
    }
    memcpy(out, sector_cache_bytes(&v->directories, slot) + offset % bps, count);
    return true;
}

bool volume_write_directory(FatVolume* v, uint64_t offset, const void* in, uint32_t count) {
    uint64_t moved = 0;
    bool ok = device_write(v->device, offset, in, count, &moved) == DeviceResult::ok;
    sector_cache_written(&v->directories, offset, in, count, ok);
    return ok;
}

void volume_data_written(FatVolume* v, uint64_t offset, uint64_t count) {
    sector_cache_drop_bytes(&v->directories, offset, count);
}

void volume_forget(FatVolume* v) {
    fat_map_forget(&v->fat);
    sector_cache_forget(&v->directories);
    // new_handle stamps nodes with this number, so moving it on makes their stamps stale without
    // visiting them.
    v->generation++;
}
