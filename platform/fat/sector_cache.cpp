/*
 * Keeps copies of sectors in small sets of slots and picks which copy gives way. Claiming,
 * dropping and updating after a write all look a sector up through sector_cache_find, which trusts
 * a slot only while its state is not empty and its epoch is the cache's. A claim merely reserves
 * the slot: the caller fills the bytes and sets the state. One clock, moved on by each hit and
 * each new claim, orders slots by last use.
 */
#include "fat/sector_cache.h"

#include <cstring>

namespace {

// The mask stands for a modulo only because sets is a power of two: with 16 sets, key 35 falls in
// set 3.
uint32_t set_of(const SectorCache& cache, uint64_t key) { return static_cast<uint32_t>(key & (cache.sets - 1)); }

// A slot filled before the last forget holds nothing.
bool in_use(const SectorCache& cache, const SectorSlot& slot) {
    return slot.state != SectorSlotState::empty && slot.epoch == cache.epoch;
}

}  // namespace

void sector_cache_init(SectorCache* cache, uint32_t sector_bytes, uint64_t sectors_wanted, uint64_t max_bytes) {
    uint64_t max_sets = max_bytes / (static_cast<uint64_t>(sector_bytes) * SECTOR_CACHE_WAYS);
    uint64_t wanted_sets = (sectors_wanted + SECTOR_CACHE_WAYS - 1) / SECTOR_CACHE_WAYS;
    uint32_t sets = 1;
    // Doubling keeps sets a power of two. For 100 sectors of 512 bytes, 13 sets are wanted and 16
    // are made; with max_bytes 40,000 only 9 sets fit, so it stops at 8.
    while (sets < wanted_sets && static_cast<uint64_t>(sets) * 2 <= max_sets) {
        sets *= 2;
    }
    cache->sector_bytes = sector_bytes;
    cache->sets = sets;
    cache->clock = 0;
    cache->epoch = 1;
    cache->slots.assign(static_cast<size_t>(sets) * SECTOR_CACHE_WAYS, SectorSlot{});
    cache->byte_count = cache->slots.size() * sector_bytes;
    cache->bytes.reset(new uint8_t[cache->byte_count]);
}

int sector_cache_find(SectorCache* cache, uint64_t key) {
    if (cache->sets == 0) {
        // Before sector_cache_init there are no slots to index.
        return -1;
    }
    uint32_t base = set_of(*cache, key) * SECTOR_CACHE_WAYS;
    for (uint32_t way = 0; way < SECTOR_CACHE_WAYS; way++) {
        SectorSlot& slot = cache->slots[base + way];
        if (in_use(*cache, slot) && slot.key == key) {
            slot.last_use = ++cache->clock;
            return static_cast<int>(base + way);
        }
    }
    return -1;
}

int sector_cache_claim(SectorCache* cache, uint64_t key) {
    int found = sector_cache_find(cache, key);
    if (found >= 0 || cache->sets == 0) {
        return found;
    }
    uint32_t base = set_of(*cache, key) * SECTOR_CACHE_WAYS;
    int victim = -1;
    for (uint32_t way = 0; way < SECTOR_CACHE_WAYS; way++) {
        const SectorSlot& slot = cache->slots[base + way];
        if (!in_use(*cache, slot)) {
            victim = static_cast<int>(base + way);
            break;
        }
        // The clock may wrap: the oldest use is the one furthest behind it.
        bool older = victim < 0 || cache->clock - slot.last_use > cache->clock - cache->slots[victim].last_use;
        // Dirty slots are passed over, so victim stays -1 when the whole set is dirty.
        if (!slot.dirty && older) {
            victim = static_cast<int>(base + way);
        }
    }
    if (victim < 0) {
        return -1;
    }
    SectorSlot& slot = cache->slots[victim];
    slot.key = key;
    slot.epoch = cache->epoch;
    // Left empty, the slot cannot be found under its new key while its bytes are still the old
    // sector's.
    slot.state = SectorSlotState::empty;
    slot.dirty = false;
    slot.last_use = ++cache->clock;
    return victim;
}

void sector_cache_drop(SectorCache* cache, uint64_t key) {
    int slot = sector_cache_find(cache, key);
    if (slot >= 0) {
        cache->slots[slot].state = SectorSlotState::empty;
        cache->slots[slot].dirty = false;
    }
}

void sector_cache_forget(SectorCache* cache) {
    // Dirty slots are forgotten as well, so changes worth keeping must be written out before.
    cache->epoch++;
    if (cache->epoch == 0) {
        // Once in 4,294,967,295 forgets the epochs come round: clear for real.
        for (SectorSlot& slot : cache->slots) {
            slot.state = SectorSlotState::empty;
            slot.dirty = false;
        }
        cache->epoch = 1;
    }
}

void sector_cache_drop_bytes(SectorCache* cache, uint64_t offset, uint64_t count) {
    // With offset 0 too, offset + count - 1 would wrap round to a huge last sector.
    if (count == 0) {
        return;
    }
    uint32_t bps = cache->sector_bytes;
    // With 512-byte sectors, 100 bytes from offset 1,000 touch sectors 1 and 2.
    for (uint64_t s = offset / bps; s <= (offset + count - 1) / bps; s++) {
        sector_cache_drop(cache, s);
    }
}

void sector_cache_written(SectorCache* cache, uint64_t offset, const void* bytes, uint32_t count, bool written) {
    uint32_t bps = cache->sector_bytes;
    int slot = sector_cache_find(cache, offset / bps);
    if (slot < 0) {
        return;
    }
    if (written) {
        memcpy(sector_cache_bytes(cache, slot) + offset % bps, bytes, count);
    } else {
        cache->slots[slot].state = SectorSlotState::empty;
    }
}
