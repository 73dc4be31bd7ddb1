// The FAT in memory and the sector of a cluster.
#include "utillib/fat.h"

#include "fat_windows.h"
#include "platform/little_endian.h"
#include "utillib/frame.h"

FatTable fat_table = {nullptr, nullptr, 0, FatState::none, nullptr, 0, 0};
uint32_t fat_window_slots = FAT_WINDOW_SLOTS;

namespace {

// A DriveParams field that no drive has: load_fat's sentinel.
constexpr uint32_t NO_FAT_SECTORS = 0xFFFFFFFF;

// Where the entry of a cluster lies in one FAT copy: its byte offset and
// the bytes it touches (a 12-bit entry shares its 16-bit word with its
// neighbour).  False when the cluster is outside 2 .. max_cluster or the
// entry outside the FAT.
bool entry_place(uint32_t cluster, uint32_t* offset, uint32_t* span) {
    const DriveParams* p = fat_table.params;
    if (p == nullptr || cluster < 2 || cluster > p->max_cluster) return false;
    int bits = fat_entry_bits(*p);
    uint64_t at = bits == 32 ? 4ull * cluster : bits == 16 ? 2ull * cluster : 3ull * cluster / 2;
    *span = bits == 32 ? 4 : 2;
    uint64_t limit = 0;
    if (fat_table.buffer != nullptr) {
        limit = fat_table.buffer_bytes;
    } else if (fat_table.windows != nullptr && fat_table.windows->slot_count != 0) {
        limit = fat_table.windows->fat_bytes;
    }
    if (at + *span > limit) return false;
    *offset = static_cast<uint32_t>(at);
    return true;
}

// The entry's bytes in memory; nullptr when its window cannot be read,
// which sets the exit code.
uint8_t* entry_bytes(uint32_t offset) {
    if (fat_table.buffer != nullptr) return fat_table.buffer + offset;
    FatWindows* windows = fat_table.windows;
    uint8_t* window = window_in_memory(windows, *fat_table.params, offset / windows->window_bytes);
    if (window == nullptr) {
        exit_code = 1;
        return nullptr;
    }
    return window + offset % windows->window_bytes;
}

uint32_t decode(const uint8_t* bytes, uint32_t cluster, int bits) {
    if (bits == 32) return get_le32(bytes) & FAT32_ENTRY_MASK;
    uint16_t word = get_le16(bytes);
    if (bits == 16) return word;
    uint16_t value = (cluster & 1) ? static_cast<uint16_t>(word >> 4) : static_cast<uint16_t>(word & FAT12_ENTRY_MASK);
    return value >= FAT12_ENTRY_RESERVED_FIRST ? static_cast<uint16_t>(value | (FAT16_ENTRY_MASK & ~FAT12_ENTRY_MASK))
                                               : value;
}

void fail_load() {
    fat_table.state = FatState::failed;
    exit_code = 1;
}

uint32_t active_copy_sector(const DriveParams& p) {
    return static_cast<uint32_t>(p.first_fat_sector + static_cast<uint64_t>(active_fat_copy(p)) * p.fat_sectors);
}

// FAT copy 0 (the active copy) in one block, read by one sector call: the
// FAT of a drive the DOS 3.30 record describes, and of any FAT12 volume.
bool read_whole_fat(const DriveParams& p) {
    fat_table.buffer_bytes = p.fat_sectors * p.bytes_per_sector;
    fat_table.buffer = static_cast<uint8_t*>(alloc_block(fat_table.buffer_bytes));
    if (fat_table.buffer == nullptr) fail_out_of_memory();
    return read_sectors(p.drive, FirstSector{active_copy_sector(p)}, SectorCount{static_cast<uint16_t>(p.fat_sectors)},
                        std::span<uint8_t>(fat_table.buffer, fat_table.buffer_bytes)) == 0;
}

// Every window of a large volume's FAT read once: the FAT can be read.
bool read_every_window(const DriveParams& p) {
    for (uint32_t w = 0; w < fat_table.windows->window_count; ++w) {
        if (window_in_memory(fat_table.windows, p, w) == nullptr) return false;
    }
    return true;
}

}  // namespace

void release_fat() {
    if (fat_table.buffer != nullptr) {
        free_block(fat_table.buffer, fat_table.buffer_bytes);
    }
    free_fat_windows(fat_table.windows);
    if (fat_table.params != nullptr) {
        heap_free(fat_table.params);
    }
    fat_table = FatTable{nullptr, nullptr, 0, FatState::none, nullptr, 0, 0};
}

FatResult load_fat(char letter) {
    // One FAT at a time: whatever is in memory goes first.
    if (fat_table.state == FatState::loaded || fat_table.state == FatState::changed) {
        release_fat();
    }
    auto* params = static_cast<DriveParams*>(heap_alloc(sizeof(DriveParams)));
    if (params == nullptr) {
        fail_out_of_memory();
    }
    params->drive = 255;
    params->fat_sectors = NO_FAT_SECTORS;
    get_drive_params(letter, params);
    DriveParams p = *params;
    uint64_t fat_bytes = static_cast<uint64_t>(p.fat_sectors) * p.bytes_per_sector;
    // A whole FAT is read in one call, whose sector count is 16-bit.
    bool whole = !p.extended || fat_entry_bits(p) == 12;
    if (!layout_is_plausible(p) || p.drive == 255 || p.fat_sectors == NO_FAT_SECTORS || fat_bytes > 0xFFFFFFFFu ||
        (whole && p.fat_sectors > 0xFFFF)) {
        heap_free(params);
        fail_load();
        return FatResult::failed;
    }
    fat_table.params = params;
    fat_table.windows = make_fat_windows(p, whole ? 0 : (fat_window_slots == 0 ? 1 : fat_window_slots));
    if (fat_table.windows == nullptr) {
        fail_out_of_memory();
    }
    if (!(whole ? read_whole_fat(p) : read_every_window(p))) {
        release_fat();
        fail_load();
        return FatResult::failed;
    }
    // On a drive the DOS 3.30 record describes, the first write_fat puts
    // the other copies whole in line with the copy read.
    if (!p.extended) {
        uint16_t all = static_cast<uint16_t>((1u << p.fat_count) - 1);
        fat_table.windows->whole_copies = static_cast<uint16_t>(all & ~(1u << active_fat_copy(p)));
    }
    fat_table.state = FatState::loaded;
    return FatResult::done;
}

uint32_t fat_chain_end() {
    const DriveParams* p = fat_table.params;
    return p != nullptr && fat_entry_bits(*p) == 32 ? FAT32_ENTRY_END : FAT16_ENTRY_END;
}

uint32_t fat_get(uint32_t cluster) {
    uint32_t at = 0;
    uint32_t span = 0;
    if (!entry_place(cluster, &at, &span)) {
        return fat_chain_end();
    }
    const uint8_t* bytes = entry_bytes(at);
    if (bytes == nullptr) {
        return fat_chain_end();
    }
    return decode(bytes, cluster, fat_entry_bits(*fat_table.params));
}

void fat_set(uint32_t cluster, uint32_t value) {
    uint32_t at = 0;
    uint32_t span = 0;
    if (!entry_place(cluster, &at, &span)) {
        return;
    }
    uint8_t* bytes = entry_bytes(at);
    if (bytes == nullptr) {
        return;
    }
    int bits = fat_entry_bits(*fat_table.params);
    uint32_t old = decode(bytes, cluster, bits);
    if (bits == 32) {
        put_le32(bytes, (get_le32(bytes) & ~FAT32_ENTRY_END) | (value & FAT32_ENTRY_END));
    } else {
        uint16_t word = get_le16(bytes);
        if (bits == 16) {
            word = static_cast<uint16_t>(value);
        } else if (cluster & 1) {
            word = static_cast<uint16_t>((word & 0x000F) + (value & 0x0FFF) * 16);
        } else {
            word = static_cast<uint16_t>((word & 0xF000) + (value & 0x0FFF));
        }
        put_le16(bytes, word);
    }
    if (fat_table.windows != nullptr) {
        note_fat_change(fat_table.windows, at, span);
    }
    uint32_t now = decode(bytes, cluster, bits);
    if (old == FAT_ENTRY_FREE && now != FAT_ENTRY_FREE) {
        ++fat_table.taken;
        fat_table.last_taken = cluster;
    } else if (old != FAT_ENTRY_FREE && now == FAT_ENTRY_FREE && fat_table.taken != 0) {
        --fat_table.taken;
    }
    fat_table.state = FatState::changed;
}

FatResult write_fat() {
    if (fat_table.state != FatState::changed || fat_table.windows == nullptr) {
        return FatResult::done;
    }
    const DriveParams& p = *fat_table.params;
    std::span<const uint8_t> whole_fat;
    if (fat_table.buffer != nullptr) whole_fat = {fat_table.buffer, fat_table.buffer_bytes};
    int result = write_fat_changes(fat_table.windows, p, whole_fat);
    if (fat_table.taken != 0 && has_fsinfo(p)) {
        if (fsinfo_take(p, fat_table.taken, fat_table.last_taken) != 0) result = 1;
    }
    fat_table.taken = 0;
    if (result != 0) {
        exit_code = 1;
    }
    return result == 0 ? FatResult::done : FatResult::failed;
}

uint32_t cluster_to_sector(const DriveParams& params, uint32_t cluster) {
    if (cluster < 2 || cluster > params.max_cluster) {
        return 0;
    }
    uint64_t sector = static_cast<uint64_t>(cluster - 2) * (params.cluster_mask + 1u) + params.first_data_sector;
    return params.extended ? static_cast<uint32_t>(sector) : static_cast<uint16_t>(sector);
}
