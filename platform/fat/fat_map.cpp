#include "fat/fat_map.h"

#include <cstring>

#include "platform/little_endian.h"

namespace {

uint32_t entry_offset(const FatMap& fat, uint32_t cluster) { return fat.layout->fat16 ? cluster * 2 : cluster * 3 / 2; }

// Reads FAT sectors from `first` on in one transfer: those before the first
// failing one become read, that one unreadable.
void load_from(FatMap* fat, uint32_t first)
{
    const FatLayout& l = *fat->layout;
    uint32_t end = first;
    while (end < l.fat_sectors && fat->sector_state[end] == 0) {
        end++;
    }
    uint64_t moved = 0;
    uint64_t offset = static_cast<uint64_t>(l.reserved_sectors + first) * l.bytes_per_sector;
    uint64_t count = static_cast<uint64_t>(end - first) * l.bytes_per_sector;
    DeviceResult r = device_read(*fat->device, offset, fat->bytes.data() + first * l.bytes_per_sector, count, &moved);
    uint32_t good = static_cast<uint32_t>(moved / l.bytes_per_sector);
    for (uint32_t s = first; s < first + good; s++) {
        fat->sector_state[s] = 1;
    }
    if (r != DEVICE_OK && first + good < end) {
        fat->sector_state[first + good] = 2;
    }
}

// Makes sure the FAT bytes [offset, offset + 2) are in memory.
bool ensure(FatMap* fat, uint32_t offset)
{
    uint32_t bps = fat->layout->bytes_per_sector;
    uint32_t s0 = offset / bps;
    uint32_t s1 = (offset + 1) / bps;
    for (uint32_t s = s0; s <= s1; s++) {
        if (fat->sector_state[s] == 0) {
            load_from(fat, s);
        }
        if (fat->sector_state[s] != 1) {
            return false;
        }
    }
    return true;
}

void mark_dirty(FatMap* fat, uint32_t offset)
{
    uint32_t bps = fat->layout->bytes_per_sector;
    fat->dirty[offset / bps] = 1;
    fat->dirty[(offset + 1) / bps] = 1;
    fat->any_dirty = true;
}

}  // namespace

void fat_map_init(FatMap* fat, const FatLayout* layout, const ImageDevice* device)
{
    fat->layout = layout;
    fat->device = device;
    fat->bytes.assign(static_cast<size_t>(layout->fat_sectors) * layout->bytes_per_sector, 0);
    fat->sector_state.assign(layout->fat_sectors, 0);
    fat->dirty.assign(layout->fat_sectors, 0);
    fat->any_dirty = false;
    fat->last_allocated = 1;
    fat->free_known = false;
}

void fat_map_forget(FatMap* fat)
{
    // No allocation here: a signal handler's disk reset may call it.
    if (!fat->sector_state.empty()) {
        memset(fat->sector_state.data(), 0, fat->sector_state.size());
        memset(fat->dirty.data(), 0, fat->dirty.size());
    }
    fat->any_dirty = false;
    fat->free_known = false;
}

bool fat_map_is_next(const FatMap& fat, uint32_t value) { return value >= 2 && value <= fat.layout->max_cluster; }

int fat_map_get(FatMap* fat, uint32_t cluster, uint32_t* value)
{
    if (cluster > fat->layout->max_cluster) {
        return FAT_UNREADABLE;
    }
    uint32_t offset = entry_offset(*fat, cluster);
    if (!ensure(fat, offset)) {
        return FAT_UNREADABLE;
    }
    uint32_t word = get_le16(&fat->bytes[offset]);
    if (fat->layout->fat16) {
        *value = word;
    } else {
        uint32_t v = (cluster & 1) ? (word >> 4) : (word & 0x0FFF);
        *value = v >= 0x0FF0 ? (v | 0xF000) : v;
    }
    return 0;
}

int fat_map_set(FatMap* fat, uint32_t cluster, uint32_t value)
{
    if (cluster < 2 || cluster > fat->layout->max_cluster) {
        return FAT_UNREADABLE;
    }
    uint32_t offset = entry_offset(*fat, cluster);
    if (!ensure(fat, offset)) {
        return FAT_UNREADABLE;
    }
    uint32_t word = get_le16(&fat->bytes[offset]);
    uint32_t old = fat->layout->fat16 ? word : ((cluster & 1) ? (word >> 4) : (word & 0x0FFF));
    bool was_free = old == FAT_MAP_FREE;
    bool is_free = (value & (fat->layout->fat16 ? 0xFFFF : 0x0FFF)) == FAT_MAP_FREE;
    if (fat->free_known && was_free != is_free) {
        fat->free_count += is_free ? 1 : -1;
    }
    if (fat->layout->fat16) {
        word = value & 0xFFFF;
    } else if (cluster & 1) {
        word = (word & 0x000F) | ((value & 0x0FFF) << 4);
    } else {
        word = (word & 0xF000) | (value & 0x0FFF);
    }
    put_le16(&fat->bytes[offset], static_cast<uint16_t>(word));
    mark_dirty(fat, offset);
    return 0;
}

int fat_map_allocate(FatMap* fat, uint32_t* cluster)
{
    uint32_t max = fat->layout->max_cluster;
    uint32_t start = fat->last_allocated;
    if (start < 1 || start > max) {
        start = 1;
    }
    *cluster = 0;
    uint32_t c = start;
    for (uint32_t step = 0; step < fat->layout->cluster_count; step++) {
        c = c >= max ? 2 : c + 1;
        uint32_t value = 0;
        if (fat_map_get(fat, c, &value) != 0) {
            return FAT_UNREADABLE;
        }
        if (value == FAT_MAP_FREE) {
            if (fat_map_set(fat, c, FAT_MAP_END) != 0) {
                return FAT_UNREADABLE;
            }
            fat->last_allocated = c;
            *cluster = c;
            return 0;
        }
    }
    return 0;
}

int fat_map_free_chain(FatMap* fat, uint32_t first)
{
    uint32_t c = first;
    for (uint32_t step = 0; step < fat->layout->cluster_count && fat_map_is_next(*fat, c); step++) {
        uint32_t next = 0;
        if (fat_map_get(fat, c, &next) != 0) {
            return FAT_UNREADABLE;
        }
        if (next == FAT_MAP_FREE) {
            break;
        }
        if (fat_map_set(fat, c, FAT_MAP_FREE) != 0) {
            return FAT_UNREADABLE;
        }
        c = next;
    }
    return 0;
}

uint32_t fat_map_free_count(FatMap* fat)
{
    if (fat->free_known) {
        return fat->free_count;
    }
    uint32_t count = 0;
    for (uint32_t c = 2; c <= fat->layout->max_cluster; c++) {
        uint32_t value = 0;
        if (fat_map_get(fat, c, &value) == 0 && value == FAT_MAP_FREE) {
            count++;
        }
    }
    fat->free_count = count;
    fat->free_known = true;
    return count;
}

uint32_t fat_map_known_free(const FatMap& fat) { return fat.free_known ? fat.free_count : 0xFFFFFFFFu; }

uint32_t fat_map_next_free(const FatMap& fat)
{
    uint32_t last = fat.last_allocated;
    return last >= 2 && last < fat.layout->max_cluster ? last + 1 : 2;
}

int fat_map_commit(FatMap* fat)
{
    if (!fat->any_dirty) {
        return 0;
    }
    const FatLayout& l = *fat->layout;
    int result = 0;
    uint32_t s = 0;
    while (s < l.fat_sectors) {
        if (!fat->dirty[s]) {
            s++;
            continue;
        }
        uint32_t end = s;
        while (end < l.fat_sectors && fat->dirty[end]) {
            end++;
        }
        for (uint32_t copy = 0; copy < l.fat_count; copy++) {
            uint64_t offset =
                (static_cast<uint64_t>(l.reserved_sectors) + copy * l.fat_sectors + s) * l.bytes_per_sector;
            uint64_t count = static_cast<uint64_t>(end - s) * l.bytes_per_sector;
            uint64_t moved = 0;
            if (device_write(*fat->device, offset, fat->bytes.data() + s * l.bytes_per_sector, count, &moved) !=
                DEVICE_OK) {
                result = FAT_UNREADABLE;
            }
        }
        for (uint32_t i = s; i < end; i++) {
            fat->dirty[i] = 0;
        }
        s = end;
    }
    fat->any_dirty = false;
    return result;
}
