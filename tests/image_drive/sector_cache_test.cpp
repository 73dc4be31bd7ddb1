// The bounded sector cache of image drives: a set gives way by least recent
// use, never a changed slot; forgetting empties it at once, epoch after epoch.
#include <gtest/gtest.h>

#include <cstring>

#include "fat/sector_cache.h"

namespace {

int fill(SectorCache* cache, uint64_t key, uint8_t value) {
    int slot = sector_cache_claim(cache, key);
    if (slot >= 0) {
        memset(sector_cache_bytes(cache, slot), value, cache->sector_bytes);
        cache->slots[slot].state = SectorSlotState::data;
    }
    return slot;
}

TEST(SectorCache, SizedByWhatIsWantedAndBoundedByMemory) {
    SectorCache small;
    sector_cache_init(&small, 512, 9, 1u << 20);  // a floppy's FAT
    EXPECT_EQ(small.sets * SECTOR_CACHE_WAYS, 16u);
    SectorCache large;
    sector_cache_init(&large, 512, 1u << 30, 1u << 20);
    EXPECT_EQ(large.byte_count, 1u << 20);
}

TEST(SectorCache, TheLeastRecentlyUsedCleanSlotGivesWay) {
    SectorCache cache;
    sector_cache_init(&cache, 512, 8, 8 * 512);  // one set of 8
    for (uint64_t key = 0; key < 8; key++) {
        ASSERT_GE(fill(&cache, key, static_cast<uint8_t>(key)), 0);
    }
    ASSERT_GE(sector_cache_find(&cache, 0), 0);  // 0 is used again: 1 is now the oldest
    ASSERT_GE(fill(&cache, 100, 0x64), 0);
    EXPECT_LT(sector_cache_find(&cache, 1), 0);
    EXPECT_GE(sector_cache_find(&cache, 0), 0);
    int slot = sector_cache_find(&cache, 100);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(sector_cache_bytes(&cache, slot)[511], 0x64);

    // Changed slots never give way; with all of them changed a claim fails.
    for (uint64_t key : {0, 2, 3, 4, 5, 6, 7, 100}) {
        cache.slots[sector_cache_find(&cache, key)].dirty = true;
    }
    EXPECT_LT(sector_cache_claim(&cache, 200), 0);
    cache.slots[sector_cache_find(&cache, 5)].dirty = false;
    EXPECT_GE(fill(&cache, 200, 0xC8), 0);
    EXPECT_LT(sector_cache_find(&cache, 5), 0);
}

TEST(SectorCache, ForgettingEmptiesEverySlotAtOnce) {
    SectorCache cache;
    sector_cache_init(&cache, 512, 64, 1u << 20);
    for (uint64_t key = 0; key < 64; key++) {
        fill(&cache, key, 1);
    }
    cache.slots[sector_cache_find(&cache, 3)].dirty = true;
    sector_cache_forget(&cache);
    for (uint64_t key = 0; key < 64; key++) {
        EXPECT_LT(sector_cache_find(&cache, key), 0) << key;
    }
    // A slot changed before the forget is free again.
    for (uint64_t key = 3; key < 3 + 8 * cache.sets; key += cache.sets) {
        EXPECT_GE(fill(&cache, key, 2), 0) << key;
    }
    // When the epochs come round the slots are cleared for real.
    fill(&cache, 1000, 3);
    cache.epoch = 0xFFFFFFFF;
    for (SectorSlot& slot : cache.slots) {
        slot.epoch = slot.state != SectorSlotState::empty ? 0xFFFFFFFF : slot.epoch;
    }
    ASSERT_GE(sector_cache_find(&cache, 1000), 0);
    sector_cache_forget(&cache);
    EXPECT_EQ(cache.epoch, 1u);
    EXPECT_LT(sector_cache_find(&cache, 1000), 0);
}

}  // namespace
