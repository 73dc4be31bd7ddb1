/*
 * Reads and changes FAT entries through a cache of sectors, keeping the free count and next-free
 * hint in step. An entry's cluster gives a byte offset, get_bytes and put_bytes reach those bytes
 * through fat_sector, and load_block fills the cache from the active copy. Changes stay in the
 * cache, listed in dirty_slots, until fat_map_commit writes them; fat_sector commits early when a
 * cache set has no room. Block reads, the FSInfo read and commits share one scratch buffer, so its
 * contents last only until the next of these. fat_map_init must come first.
 */
#include "fat/fat_map.h"

#include <algorithm>
#include <cstring>

#include "platform/little_endian.h"

namespace {

// A FAT12 entry takes one and a half bytes, so the division rounds an odd cluster down to the byte
// it shares with the one before: cluster 2 starts at byte 3, cluster 3 at byte 4.
uint32_t entry_offset(const FatLayout& l, uint32_t cluster) {
    return l.fat_bits == 12 ? cluster * 3 / 2 : cluster * (l.fat_bits / 8);
}

uint32_t entry_mask(const FatLayout& l) {
    return l.fat_bits == 12 ? FAT12_ENTRY_MASK : l.fat_bits == 16 ? FAT16_ENTRY_MASK : FAT32_ENTRY_MASK;
}

// A stored value as the file system sees it: reserved and end values widened to 28 bits.
uint32_t widened(const FatLayout& l, uint32_t v) {
    if (l.fat_bits == 12 && v >= FAT12_ENTRY_RESERVED_FIRST) {
        return v | (FAT32_ENTRY_MASK & ~FAT12_ENTRY_MASK);
    }
    if (l.fat_bits == 16 && v >= FAT16_ENTRY_RESERVED_FIRST) {
        return v | (FAT32_ENTRY_MASK & ~FAT16_ENTRY_MASK);
    }
    return v;
}

// Byte offset on the volume of sector `s` of FAT copy `copy`.
uint64_t copy_offset(const FatLayout& l, uint32_t copy, uint32_t s) {
    // The casts come before the multiplications, as a byte offset may pass 32 bits. With 32
    // reserved sectors and 100 sectors a copy, sector 3 of copy 1 is volume sector 135.
    return (static_cast<uint64_t>(l.reserved_sectors) + static_cast<uint64_t>(copy) * l.fat_sectors + s) *
           l.bytes_per_sector;
}

// Reads FAT sectors from `first` on, a block at a time, into the cache:
// those before the first failing one become data, that one unreadable.
// Sectors the cache holds already (changed ones among them) stay as they are.
void load_block(FatMap* fat, uint32_t first) {
    const FatLayout& l = *fat->layout;
    // The last block is cut short at the end of the FAT copy, so that sectors of the next copy are
    // never cached under this one's numbers.
    uint32_t count = std::min(FAT_READ_AHEAD_SECTORS, l.fat_sectors - first);
    uint64_t moved = 0;
    DeviceResult r = device_read(*fat->device, copy_offset(l, l.active_fat, first), fat->scratch.data(),
                                 static_cast<uint64_t>(count) * l.bytes_per_sector, &moved);
    // The division drops a sector that was only partly read.
    uint32_t good = static_cast<uint32_t>(moved / l.bytes_per_sector);
    for (uint32_t i = 0; i < good; i++) {
        if (sector_cache_find(&fat->cache, first + i) >= 0) {
            continue;  // held already, perhaps changed
        }
        int slot = sector_cache_claim(&fat->cache, first + i);
        if (slot < 0) {
            continue;  // its set holds nothing but changes
        }
        memcpy(sector_cache_bytes(&fat->cache, slot), fat->scratch.data() + static_cast<size_t>(i) * l.bytes_per_sector,
               l.bytes_per_sector);
        fat->cache.slots[slot].state = SectorSlotState::data;
    }
    // Only a failure at the first sector is recorded. A later sector that fails is left out of the
    // cache, and is marked when a request starts at it and fails again.
    if (r != DeviceResult::ok && good == 0) {
        int slot = sector_cache_claim(&fat->cache, first);
        if (slot >= 0) {
            fat->cache.slots[slot].state = SectorSlotState::unreadable;
        }
    }
}

// The cached bytes of FAT sector `s`, read when needed; nullptr when the
// sector cannot be read (or no room can be made for it).
uint8_t* fat_sector(FatMap* fat, uint32_t s) {
    // The second attempt serves the case where the first had to commit: slots written out are no
    // longer dirty and can be claimed. Use the returned pointer before asking for another sector,
    // since that may give the slot to a different one.
    for (int attempt = 0; attempt < 2; attempt++) {
        int slot = sector_cache_find(&fat->cache, s);
        if (slot < 0) {
            load_block(fat, s);
            slot = sector_cache_find(&fat->cache, s);
        }
        if (slot >= 0) {
            return fat->cache.slots[slot].state == SectorSlotState::data ? sector_cache_bytes(&fat->cache, slot)
                                                                         : nullptr;
        }
        // Every slot of its set holds changes: write them out to make room.
        if (fat_map_commit(fat) != FatMapResult::ok) {
            return nullptr;
        }
    }
    return nullptr;
}

void mark_dirty(FatMap* fat, uint32_t s) {
    int slot = sector_cache_find(&fat->cache, s);
    // The dirty flag keeps a slot from being listed twice. The list thus never outgrows the
    // capacity fat_map_init reserved, one place for each slot.
    if (slot >= 0 && !fat->cache.slots[slot].dirty) {
        fat->cache.slots[slot].dirty = true;
        fat->dirty_slots.push_back(static_cast<uint32_t>(slot));
    }
}

// The `n` (at most 4) FAT bytes at `offset`, which may straddle two sectors.
bool get_bytes(FatMap* fat, uint32_t offset, uint8_t* out, uint32_t n) {
    uint32_t bps = fat->layout->bytes_per_sector;
    // Only FAT12 entries can straddle, since sector sizes are powers of two. With 512-byte sectors
    // cluster 341 lies at byte 511 and takes its second byte from the next sector.
    if (offset / bps == (offset + n - 1) / bps) {
        const uint8_t* sector = fat_sector(fat, offset / bps);
        if (sector != nullptr) {
            memcpy(out, sector + offset % bps, n);
        }
        return sector != nullptr;
    }
    for (uint32_t i = 0; i < n; i++) {
        // The sector is looked up anew for each byte, because loading the second one may reuse the
        // slot of the first.
        const uint8_t* sector = fat_sector(fat, (offset + i) / bps);
        if (sector == nullptr) {
            return false;
        }
        out[i] = sector[(offset + i) % bps];
    }
    return true;
}

bool put_bytes(FatMap* fat, uint32_t offset, const uint8_t* in, uint32_t n) {
    uint32_t bps = fat->layout->bytes_per_sector;
    if (offset / bps == (offset + n - 1) / bps) {
        uint8_t* sector = fat_sector(fat, offset / bps);
        if (sector != nullptr) {
            memcpy(sector + offset % bps, in, n);
            mark_dirty(fat, offset / bps);
        }
        return sector != nullptr;
    }
    for (uint32_t i = 0; i < n; i++) {
        uint8_t* sector = fat_sector(fat, (offset + i) / bps);
        if (sector == nullptr) {
            return false;
        }
        sector[(offset + i) % bps] = in[i];
        mark_dirty(fat, (offset + i) / bps);
    }
    return true;
}

// The raw stored value of an entry (not widened).
bool get_stored(FatMap* fat, uint32_t cluster, uint32_t* stored) {
    const FatLayout& l = *fat->layout;
    uint8_t b[4] = {};
    uint32_t width = l.fat_bits == 32 ? 4 : 2;
    if (!get_bytes(fat, entry_offset(l, cluster), b, width)) {
        return false;
    }
    uint32_t word = width == 4 ? get_le32(b) : get_le16(b);
    if (l.fat_bits == 12) {
        // Two FAT12 entries share three bytes, the even cluster taking the low 12 bits of its word
        // and the odd one the high 12. Bytes 03h 40h 00h at offset 3 give 4003h for cluster 2, so
        // 003h, and 0040h for cluster 3, so 004h.
        word = (cluster & 1) ? (word >> 4) : (word & FAT12_ENTRY_MASK);
    }
    *stored = word & entry_mask(l);
    return true;
}

void read_fsinfo(FatMap* fat) {
    const FatLayout& l = *fat->layout;
    // Set before the read, so that a failed read is not tried again until fat_map_forget or
    // fat_map_init clears it.
    fat->fsinfo_read = true;
    fat->fsinfo_valid = false;
    fat->fsinfo_changed = false;
    fat->fsinfo_unreadable = false;
    if (l.fat_bits != 32 || l.fsinfo_sector == 0) {
        return;
    }
    std::vector<uint8_t>& b = fat->scratch;
    uint64_t moved = 0;
    if (device_read(*fat->device, static_cast<uint64_t>(l.fsinfo_sector) * l.bytes_per_sector, b.data(), 512, &moved) !=
        DeviceResult::ok) {
        fat->fsinfo_unreadable = true;
        return;
    }
    if (get_le32(&b[FSINFO_LEAD_AT]) != FSINFO_LEAD_SIGNATURE ||
        get_le32(&b[FSINFO_STRUCT_AT]) != FSINFO_STRUCT_SIGNATURE ||
        get_le32(&b[FSINFO_TRAIL_AT]) != FSINFO_TRAIL_SIGNATURE) {
        return;
    }
    fat->fsinfo_valid = true;
    uint32_t free_count = get_le32(&b[FSINFO_FREE_COUNT_AT]);
    uint32_t hint = get_le32(&b[FSINFO_NEXT_FREE_AT]);
    // A count already known is kept. The "unknown" value FFFFFFFFh is larger than any cluster
    // count, so it fails this test and leaves the count to be made later.
    if (!fat->free_known && free_count <= l.cluster_count) {
        fat->free_known = true;
        fat->free_count = free_count;
    }
    // The search starts one past last_allocated, hence the subtraction: a hint of 2 stores 1, and
    // cluster 2 is then looked at first. A hint outside the volume is ignored.
    if (hint >= 2 && hint <= l.max_cluster) {
        fat->last_allocated = hint - 1;
    }
}

void ensure_fsinfo(FatMap* fat) {
    if (!fat->fsinfo_read) {
        read_fsinfo(fat);
    }
}

// Counts the free entries of FAT sectors holding 16- or 32-bit entries, a
// sector at a time.
uint32_t count_free_by_sector(FatMap* fat) {
    const FatLayout& l = *fat->layout;
    uint32_t width = l.fat_bits / 8;
    uint32_t per_sector = l.bytes_per_sector / width;
    uint32_t count = 0;
    // One past the last cluster. With 256 entries a sector and max_cluster 5000, sectors 0 to 19
    // are visited, and the last one stops at entry 5000 although it has room up to 5119.
    uint64_t end = static_cast<uint64_t>(l.max_cluster) + 1;
    for (uint32_t s = 0; static_cast<uint64_t>(s) * per_sector < end; s++) {
        const uint8_t* sector = fat_sector(fat, s);
        if (sector == nullptr) {
            continue;  // unreadable entries count as in use
        }
        // Entries 0 and 1 stand for no cluster, so counting begins at 2.
        uint64_t first = std::max<uint64_t>(2, static_cast<uint64_t>(s) * per_sector);
        uint64_t last = std::min<uint64_t>(end, static_cast<uint64_t>(s + 1) * per_sector);
        for (uint64_t c = first; c < last; c++) {
            const uint8_t* e = sector + (c - static_cast<uint64_t>(s) * per_sector) * width;
            // The upper 4 bits of a FAT32 entry are not part of its value; an entry holding
            // F0000000h is free.
            uint32_t v = width == 4 ? (get_le32(e) & FAT32_ENTRY_MASK) : get_le16(e);
            count += v == FAT_MAP_FREE ? 1 : 0;
        }
    }
    return count;
}

}  // namespace

void fat_map_init(FatMap* fat, const FatLayout* layout, ImageDevice* device) {
    fat->layout = layout;
    fat->device = device;
    sector_cache_init(&fat->cache, layout->bytes_per_sector, layout->fat_sectors, FAT_CACHE_BYTES);
    fat->dirty_slots.clear();
    // Reserved here so that mark_dirty never allocates; fat_map_forget clears the list but keeps
    // this room.
    fat->dirty_slots.reserve(fat->cache.slots.size());
    fat->scratch.assign(static_cast<size_t>(FAT_READ_AHEAD_SECTORS) * layout->bytes_per_sector, 0);
    fat->last_allocated = 1;
    fat->free_known = false;
    fat->free_count = 0;
    fat->full = false;
    fat->fsinfo_read = false;
    fat->fsinfo_valid = false;
    fat->fsinfo_changed = false;
    fat->fsinfo_unreadable = false;
}

// Clearing fsinfo_read is enough to have the other FSInfo flags set afresh, as read_fsinfo resets
// them. last_allocated is kept, so the search goes on from the same place unless FSInfo gives a
// new hint.
void fat_map_forget(FatMap* fat) {
    sector_cache_forget(&fat->cache);
    fat->dirty_slots.clear();  // keeps its capacity
    fat->free_known = false;
    fat->full = false;
    fat->fsinfo_read = false;
    fat->fsinfo_changed = false;
}

// The FSInfo sector, whose figures follow every change, could be read (or
// there is none).  A change it could not follow would leave its free count
// wrong on the disk, so none is made: the FAT is then as unusable for
// changes as when one of its own sectors fails.
bool fat_map_can_change(FatMap* fat) {
    ensure_fsinfo(fat);
    return !fat->fsinfo_unreadable;
}

bool fat_map_is_next(const FatMap& fat, uint32_t value) { return value >= 2 && value <= fat.layout->max_cluster; }

// Only the upper bound is checked, so entries 0 and 1 can be read too. On failure *value is left
// as it was.
FatMapResult fat_map_get(FatMap* fat, uint32_t cluster, uint32_t* value) {
    if (cluster > fat->layout->max_cluster) {
        return FatMapResult::unreadable;
    }
    uint32_t stored = 0;
    if (!get_stored(fat, cluster, &stored)) {
        return FatMapResult::unreadable;
    }
    *value = widened(*fat->layout, stored);
    return FatMapResult::ok;
}

// Reads the old bytes, replaces this entry's bits and puts them back in the cache; nothing reaches
// the disk before a commit. The old value is needed both for the bits that belong to others and to
// tell whether the free count moves.
FatMapResult fat_map_set(FatMap* fat, uint32_t cluster, uint32_t value) {
    const FatLayout& l = *fat->layout;
    if (cluster < 2 || cluster > l.max_cluster || !fat_map_can_change(fat)) {
        return FatMapResult::unreadable;
    }
    uint32_t offset = entry_offset(l, cluster);
    uint8_t b[4] = {};
    uint32_t width = l.fat_bits == 32 ? 4 : 2;
    if (!get_bytes(fat, offset, b, width)) {
        return FatMapResult::unreadable;
    }
    uint32_t word = width == 4 ? get_le32(b) : get_le16(b);
    uint32_t old = 0;
    uint32_t v = value & entry_mask(l);
    if (l.fat_bits == 12) {
        old = (cluster & 1) ? (word >> 4) : (word & FAT12_ENTRY_MASK);
        // The 4 bits of the neighbouring entry are kept. Setting cluster 3 to 005h in the word
        // 0043h gives 0053h, where the low 3 still belongs to cluster 2.
        word = (cluster & 1) ? ((word & 0x000F) | (v << 4)) : ((word & 0xF000) | v);
    } else if (l.fat_bits == 16) {
        old = word;
        word = v;
    } else {
        old = word & FAT32_ENTRY_MASK;
        word = (word & 0xF0000000) | v;
    }
    bool was_free = old == FAT_MAP_FREE;
    bool is_free = v == FAT_MAP_FREE;
    // Only a step between free and in use moves the count; linking a used cluster to another one
    // leaves it alone.
    if (was_free != is_free) {
        if (fat->free_known) {
            if (is_free) {
                fat->free_count++;
            } else if (fat->free_count > 0) {
                fat->free_count--;
            } else {
                // With the count dropped, FSInfo is given FFFFFFFFh at a commit until
                // fat_map_free_count has counted again.
                fat->free_known = false;  // the count we were given was wrong
            }
        }
        fat->full = fat->full && !is_free;
        fat->fsinfo_changed = true;
    }
    if (width == 4) {
        put_le32(b, word);
    } else {
        put_le16(b, static_cast<uint16_t>(word));
    }
    return put_bytes(fat, offset, b, width) ? FatMapResult::ok : FatMapResult::unreadable;
}

FatMapResult fat_map_allocate(FatMap* fat, uint32_t* cluster) {
    const FatLayout& l = *fat->layout;
    *cluster = 0;
    if (!fat_map_can_change(fat)) {
        return FatMapResult::unreadable;
    }
    // A full disk is no failure: the result is ok with *cluster 0. The flag spares a walk over the
    // whole FAT on each further request, until fat_map_set frees a cluster.
    if (fat->full) {
        return FatMapResult::ok;
    }
    uint32_t max = l.max_cluster;
    uint32_t start = fat->last_allocated;
    if (start < 1 || start > max) {
        start = 1;
    }
    uint32_t c = start;
    // As many steps as there are clusters look at each one once, the starting one last. With
    // max_cluster 10 and 9 allocated last, the order is 10, 2, 3 and so on up to 9.
    for (uint32_t step = 0; step < l.cluster_count; step++) {
        c = c >= max ? 2 : c + 1;
        uint32_t stored = 0;
        if (!get_stored(fat, c, &stored)) {
            return FatMapResult::unreadable;
        }
        if (stored == FAT_MAP_FREE) {
            // Marked in use at once, so the next search cannot give out the same cluster;
            // fat_map_set also lowers the free count.
            if (fat_map_set(fat, c, FAT_MAP_END) != FatMapResult::ok) {
                return FatMapResult::unreadable;
            }
            fat->last_allocated = c;
            fat->fsinfo_changed = true;
            *cluster = c;
            return FatMapResult::ok;
        }
    }
    fat->full = true;
    return FatMapResult::ok;
}

FatMapResult fat_map_free_chain(FatMap* fat, uint32_t first) {
    uint32_t c = first;
    // The step limit and the stop at a free entry both end a damaged chain. If 5 leads to 6 and 6
    // back to 5, both are freed, then 5 reads as free and the loop stops.
    for (uint32_t step = 0; step < fat->layout->cluster_count && fat_map_is_next(*fat, c); step++) {
        uint32_t next = 0;
        // The link must be read before the entry is freed, since freeing overwrites it.
        if (fat_map_get(fat, c, &next) != FatMapResult::ok) {
            return FatMapResult::unreadable;
        }
        if (next == FAT_MAP_FREE) {
            break;
        }
        if (fat_map_set(fat, c, FAT_MAP_FREE) != FatMapResult::ok) {
            return FatMapResult::unreadable;
        }
        c = next;
    }
    return FatMapResult::ok;
}

uint32_t fat_map_free_count(FatMap* fat) {
    ensure_fsinfo(fat);
    if (fat->free_known) {
        return fat->free_count;
    }
    uint32_t count = 0;
    // FAT12 entries can straddle sectors, so they are read one by one instead of a sector at a
    // time.
    if (fat->layout->fat_bits == 12) {
        for (uint32_t c = 2; c <= fat->layout->max_cluster; c++) {
            uint32_t value = 0;
            if (fat_map_get(fat, c, &value) == FatMapResult::ok && value == FAT_MAP_FREE) {
                count++;
            }
        }
    } else {
        count = count_free_by_sector(fat);
    }
    fat->free_count = count;
    fat->free_known = true;
    // Lets the next commit store the new count in FSInfo, even if no entry has changed.
    fat->fsinfo_changed = true;
    return count;
}

uint32_t fat_map_known_free(FatMap* fat) {
    ensure_fsinfo(fat);
    return fat->free_known ? fat->free_count : FSINFO_UNKNOWN;
}

uint32_t fat_map_next_free(FatMap* fat) {
    ensure_fsinfo(fat);
    uint32_t last = fat->last_allocated;
    // With max_cluster 10, a last cluster of 5 gives 6, while 10 and the initial 1 both give 2.
    // The cluster named is where a search starts and need not be free.
    return last >= 2 && last < fat->layout->max_cluster ? last + 1 : 2;
}

namespace {

// Writes the run of changed sectors [first, end) held in the scratch
// buffer to each copy in use.
FatMapResult write_run(FatMap* fat, uint32_t first, uint32_t end) {
    const FatLayout& l = *fat->layout;
    FatMapResult result = FatMapResult::ok;
    for (uint32_t copy = 0; copy < l.fat_count; copy++) {
        if (!l.mirrored && copy != l.active_fat) {
            continue;
        }
        uint64_t moved = 0;
        if (device_write(*fat->device, copy_offset(l, copy, first), fat->scratch.data(),
                         static_cast<uint64_t>(end - first) * l.bytes_per_sector, &moved) != DeviceResult::ok) {
            result = FatMapResult::unreadable;
        }
    }
    return result;
}

FatMapResult write_fsinfo(FatMap* fat) {
    const FatLayout& l = *fat->layout;
    fat->fsinfo_changed = false;
    if (!fat->fsinfo_valid) {
        return FatMapResult::ok;
    }
    uint8_t figures[8];
    put_le32(figures, fat->free_known ? fat->free_count : FSINFO_UNKNOWN);
    // The hint directly follows the free count in the sector, so one 8-byte write updates both and
    // leaves the signatures untouched.
    put_le32(figures + 4, fat_map_next_free(fat));
    uint64_t moved = 0;
    uint64_t offset = static_cast<uint64_t>(l.fsinfo_sector) * l.bytes_per_sector + FSINFO_FREE_COUNT_AT;
    return device_write(*fat->device, offset, figures, sizeof figures, &moved) == DeviceResult::ok
               ? FatMapResult::ok
               : FatMapResult::unreadable;
}

}  // namespace

FatMapResult fat_map_commit(FatMap* fat) {
    const FatLayout& l = *fat->layout;
    FatMapResult result = FatMapResult::ok;
    if (!fat->dirty_slots.empty()) {
        std::vector<uint32_t>& slots = fat->dirty_slots;
        // Slots are listed in the order they were changed; sorting by sector number brings
        // neighbours together, so they can share a write.
        std::sort(slots.begin(), slots.end(),
                  [fat](uint32_t a, uint32_t b) { return fat->cache.slots[a].key < fat->cache.slots[b].key; });
        size_t i = 0;
        while (i < slots.size()) {
            // A run of consecutive sectors, as much of it as the scratch buffer holds.
            auto first = static_cast<uint32_t>(fat->cache.slots[slots[i]].key);
            uint32_t end = first;
            // A gap or a full scratch buffer ends the run. Changed sectors 3, 4, 5 and 9 give two
            // runs, 3 to 5 and 9; a hundred in a row give one of 64 and one of 36.
            while (i < slots.size() && fat->cache.slots[slots[i]].key == end && end - first < FAT_READ_AHEAD_SECTORS) {
                memcpy(fat->scratch.data() + static_cast<size_t>(end - first) * l.bytes_per_sector,
                       sector_cache_bytes(&fat->cache, static_cast<int>(slots[i])), l.bytes_per_sector);
                fat->cache.slots[slots[i]].dirty = false;
                end++;
                i++;
            }
            if (write_run(fat, first, end) != FatMapResult::ok) {
                result = FatMapResult::unreadable;
            }
        }
        slots.clear();
    }
    // Comes after the FAT sectors and outside their test, because the figures may have moved with
    // no sector changed, as after a count.
    if (fat->fsinfo_changed && write_fsinfo(fat) != FatMapResult::ok) {
        result = FatMapResult::unreadable;
    }
    return result;
}
