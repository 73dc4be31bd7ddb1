// A bounded cache of whole sectors, for the FAT and the directories of an
// image drive.  It is set-associative: a sector may live in one of
// SECTOR_CACHE_WAYS slots of the set its number picks, and the least
// recently used clean slot of that set gives way to a new one.  A slot the
// owner marked dirty never gives way: claiming a sector whose set holds
// nothing but dirty slots fails, and the owner writes its changes out first.
// All memory is taken when the cache is made.  Forgetting everything takes
// constant time (the slots of an older epoch count as empty) and neither
// allocates nor frees, so every absolute sector write may do it, and so may
// a signal handler's disk reset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

constexpr uint32_t SECTOR_CACHE_WAYS = 8;

enum class SectorSlotState : uint8_t {
    empty,
    data,        // holds the sector's bytes
    unreadable,  // the sector failed to read: it fails again without a new attempt
};

struct SectorSlot {
    uint64_t key = 0;  // the sector number, as the owner counts sectors
    uint32_t last_use = 0;
    uint32_t epoch = 0;  // the cache's epoch when it was filled
    SectorSlotState state = SectorSlotState::empty;
    bool dirty = false;  // changed in memory and not yet written
};

struct SectorCache {
    uint32_t sector_bytes = 0;
    uint32_t sets = 0;  // a power of two
    uint32_t clock = 0;
    uint32_t epoch = 1;             // moves on with every forget
    std::vector<SectorSlot> slots;  // sets x SECTOR_CACHE_WAYS
    // One sector a slot, left unwritten until a slot is filled, so that the
    // host gives the memory only as the cache grows into it.
    std::unique_ptr<uint8_t[]> bytes;
    size_t byte_count = 0;
};

// Makes a cache for up to `sectors_wanted` sectors of `sector_bytes`, taking
// at most `max_bytes` of memory (and at least one set).
void sector_cache_init(SectorCache* cache, uint32_t sector_bytes, uint64_t sectors_wanted, uint64_t max_bytes);

// The slot that holds `key`, or -1.  Counts as a use.
int sector_cache_find(SectorCache* cache, uint64_t key);

// The slot for `key`: the one that holds it, or a clean slot of its set made
// over to it (state `empty`, for the caller to fill).  -1 when every slot of
// the set is dirty.
int sector_cache_claim(SectorCache* cache, uint64_t key);

inline uint8_t* sector_cache_bytes(SectorCache* cache, int slot) {
    return cache->bytes.get() + static_cast<size_t>(slot) * cache->sector_bytes;
}

// Forgets one sector (when the device changed under it), or all of them.
void sector_cache_drop(SectorCache* cache, uint64_t key);
void sector_cache_forget(SectorCache* cache);
// Forgets every sector that the `count` bytes from byte `offset` of the
// device touch (a cache keyed by the device's sector numbers).
void sector_cache_drop_bytes(SectorCache* cache, uint64_t offset, uint64_t count);

// After `count` bytes within one sector were written at byte `offset` of the
// device: a cached copy of that sector takes them, or, when the write
// failed, is emptied (the device may hold the old bytes or the new).
void sector_cache_written(SectorCache* cache, uint64_t offset, const void* bytes, uint32_t count, bool written);
