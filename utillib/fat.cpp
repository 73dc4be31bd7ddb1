// The FAT in memory and the sector of a cluster.
#include "utillib/fat.h"

#include "platform/little_endian.h"
#include "utillib/frame.h"

FatTable fat_table = {nullptr, nullptr, 0, FAT_NONE};

namespace {

bool entries_are_16_bit(const DriveParams& params) { return params.max_cluster >= FAT16_FROM_MAX_CLUSTER; }

// Byte offset of the word that holds the cluster's entry, or false when the
// cluster is outside 2 .. max_cluster or the word outside the buffer.
bool entry_word(uint16_t cluster, uint32_t* offset) {
    const DriveParams* p = fat_table.params;
    if (p == nullptr || fat_table.buffer == nullptr || cluster < 2 || cluster > p->max_cluster) {
        return false;
    }
    uint32_t at = entries_are_16_bit(*p) ? 2u * cluster : 3u * cluster / 2;
    if (at + 1 >= fat_table.buffer_bytes) {
        return false;
    }
    *offset = at;
    return true;
}

void fail_load() {
    fat_table.state = FAT_FAILED;
    exit_code = 1;
}

}  // namespace

void release_fat() {
    if (fat_table.buffer != nullptr) {
        free_block(fat_table.buffer, fat_table.buffer_bytes);
    }
    if (fat_table.params != nullptr) {
        heap_free(fat_table.params);
    }
    fat_table.buffer = nullptr;
    fat_table.buffer_bytes = 0;
    fat_table.params = nullptr;
    fat_table.state = FAT_NONE;
}

int load_fat(char letter) {
    // One FAT at a time: whatever is in memory goes first.
    if (fat_table.state == FAT_LOADED || fat_table.state == FAT_CHANGED) {
        release_fat();
    }
    auto* params = static_cast<DriveParams*>(heap_alloc(sizeof(DriveParams)));
    if (params == nullptr) {
        fail_out_of_memory();
    }
    params->drive = 255;
    params->fat_sectors = 255;
    get_drive_params(letter, params);
    DriveParams p = *params;
    if (!layout_is_plausible(p) || p.drive == 255 || p.fat_sectors == 255) {
        heap_free(params);
        fail_load();
        return 1;
    }
    fat_table.params = params;
    fat_table.buffer_bytes = static_cast<uint32_t>(p.fat_sectors) * p.bytes_per_sector;
    fat_table.buffer = static_cast<uint8_t*>(alloc_block(fat_table.buffer_bytes));
    if (fat_table.buffer == nullptr) {
        fail_out_of_memory();
    }
    if (read_sectors(static_cast<uint8_t>(letter - 'A'), p.fat_sectors, p.first_fat_sector, fat_table.buffer) != 0) {
        release_fat();
        fail_load();
        return 1;
    }
    fat_table.state = FAT_LOADED;
    return 0;
}

uint16_t fat_get(uint16_t cluster) {
    uint32_t at = 0;
    if (!entry_word(cluster, &at)) {
        return FAT_ENTRY_END;
    }
    uint16_t word = get_le16(fat_table.buffer + at);
    if (entries_are_16_bit(*fat_table.params)) {
        return word;
    }
    uint16_t value = (cluster & 1) ? static_cast<uint16_t>(word >> 4) : static_cast<uint16_t>(word & 0x0FFF);
    return value >= 0x0FF0 ? static_cast<uint16_t>(value | 0xF000) : value;
}

void fat_set(uint16_t cluster, uint16_t value) {
    uint32_t at = 0;
    if (!entry_word(cluster, &at)) {
        return;
    }
    uint16_t word = get_le16(fat_table.buffer + at);
    if (entries_are_16_bit(*fat_table.params)) {
        word = value;
    } else if (cluster & 1) {
        word = static_cast<uint16_t>((word & 0x000F) + (value & 0x0FFF) * 16);
    } else {
        word = static_cast<uint16_t>((word & 0xF000) + (value & 0x0FFF));
    }
    put_le16(fat_table.buffer + at, word);
    fat_table.state = FAT_CHANGED;
}

int write_fat() {
    if (fat_table.state != FAT_CHANGED) {
        return 0;
    }
    const DriveParams& p = *fat_table.params;
    int result = 0;
    for (uint16_t copy = 0; copy < p.fat_count; copy++) {
        uint16_t first = static_cast<uint16_t>(p.first_fat_sector + copy * p.fat_sectors);
        if (write_sectors(p.drive, p.fat_sectors, first, fat_table.buffer) != 0) {
            result = 1;
        }
    }
    if (result != 0) {
        exit_code = 1;
    }
    return result;
}

uint16_t cluster_to_sector(const DriveParams& params, uint16_t cluster) {
    if (cluster < 2 || cluster > params.max_cluster) {
        return 0;
    }
    return static_cast<uint16_t>((cluster - 2) * (params.cluster_mask + 1) + params.first_data_sector);
}
