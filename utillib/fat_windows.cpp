// The changed sectors of the FAT in memory and the windows of a large
// volume's FAT.
#include "fat_windows.h"

#include <algorithm>
#include <cstring>

#include "utillib/frame.h"

namespace {

constexpr uint32_t MAX_WINDOW_SECTORS = 64;  // one bit each in a window's mask

uint32_t copy_first_sector(const DriveParams& params, uint16_t copy) {
    return static_cast<uint32_t>(params.first_fat_sector + static_cast<uint64_t>(copy) * params.fat_sectors);
}

// The sectors of window `window`: window_sectors, or fewer for the last.
uint32_t sectors_of_window(const FatWindows& windows, const DriveParams& params, uint32_t window) {
    uint32_t first = window * windows.window_sectors;
    return std::min(windows.window_sectors, params.fat_sectors - first);
}

// Window `window`'s bytes: in the whole FAT when there is one in memory,
// else in its slot; empty when the window is not in memory.
std::span<const uint8_t> window_bytes(const FatWindows& windows, const DriveParams& params,
                                      std::span<const uint8_t> whole_fat, uint32_t window) {
    size_t bytes = static_cast<size_t>(sectors_of_window(windows, params, window)) * params.bytes_per_sector;
    if (!whole_fat.empty()) {
        size_t at = static_cast<size_t>(window) * windows.window_bytes;
        return at + bytes <= whole_fat.size() ? whole_fat.subspan(at, bytes) : std::span<const uint8_t>{};
    }
    uint32_t slot = windows.window_slot[window];
    if (slot == NO_SLOT) return {};
    return {windows.slot_bytes + static_cast<size_t>(slot) * windows.window_bytes, bytes};
}

// Writes the runs of changed sectors of one window to one copy: 0, or 1 at
// the first run that fails (or that `bytes` does not hold).
int write_window_runs(const FatWindows& windows, const DriveParams& params, uint16_t copy, uint32_t window,
                      std::span<const uint8_t> bytes) {
    uint64_t mask = windows.changed[window];
    uint32_t first = copy_first_sector(params, copy) + window * windows.window_sectors;
    size_t bps = params.bytes_per_sector;
    uint32_t s = 0;
    while (s < windows.window_sectors) {
        if ((mask >> s & 1) == 0) {
            ++s;
            continue;
        }
        uint32_t end = s;
        while (end < windows.window_sectors && (mask >> end & 1) != 0) ++end;
        if (end * bps > bytes.size() ||
            write_sectors(params.drive, FirstSector{first + s}, SectorCount{static_cast<uint16_t>(end - s)},
                          bytes.subspan(s * bps, (end - s) * bps)) != 0)
            return 1;
        s = end;
    }
    return 0;
}

// Makes a copy on the disk what the whole FAT in memory holds: reads it and
// writes the runs of sectors that differ, or, when it cannot be read,
// writes it whole.  Either way the copy ends as writing it whole leaves it.
// 0, or 1 when a write failed.
int bring_copy_in_line(const DriveParams& params, uint16_t copy, std::span<const uint8_t> whole_fat) {
    uint32_t first = copy_first_sector(params, copy);
    uint16_t sectors = static_cast<uint16_t>(params.fat_sectors);
    uint32_t bps = params.bytes_per_sector;
    uint32_t bytes = params.fat_sectors * bps;
    if (whole_fat.size() < bytes) return 1;
    auto* on_disk = static_cast<uint8_t*>(alloc_block(bytes));
    if (on_disk == nullptr ||
        read_sectors(params.drive, FirstSector{first}, SectorCount{sectors}, std::span<uint8_t>(on_disk, bytes)) != 0) {
        free_block(on_disk, bytes);
        return write_sectors(params.drive, FirstSector{first}, SectorCount{sectors}, whole_fat) == 0 ? 0 : 1;
    }
    int result = 0;
    uint32_t s = 0;
    while (s < params.fat_sectors && result == 0) {
        if (std::memcmp(on_disk + s * bps, whole_fat.data() + s * bps, bps) == 0) {
            ++s;
            continue;
        }
        uint32_t end = s + 1;
        while (end < params.fat_sectors && std::memcmp(on_disk + end * bps, whole_fat.data() + end * bps, bps) != 0)
            ++end;
        result = write_sectors(params.drive, FirstSector{first + s}, SectorCount{static_cast<uint16_t>(end - s)},
                               whole_fat.subspan(s * bps, (end - s) * bps));
        s = end;
    }
    free_block(on_disk, bytes);
    return result;
}

// Writes one window's changes to every kept copy before its slot is taken
// for another window; a failed copy sets the exit code, as write_fat does.
void write_window_out(FatWindows* windows, const DriveParams& params, uint32_t window) {
    std::span<const uint8_t> bytes = window_bytes(*windows, params, {}, window);
    for (uint16_t copy = 0; copy < params.fat_count; ++copy) {
        if (fat_copy_is_kept(params, copy) && write_window_runs(*windows, params, copy, window, bytes) != 0)
            exit_code = 1;
    }
    windows->changed[window] = 0;
}

// The slot for a window that is not in memory: an empty one, else the one
// used least recently among those without changes, else the one used least
// recently, whose changes are written out first.
uint32_t free_slot(FatWindows* windows, const DriveParams& params) {
    uint32_t unchanged = NO_SLOT;
    uint32_t any = NO_SLOT;
    for (uint32_t s = 0; s < windows->slot_count; ++s) {
        uint32_t held = windows->slot_window[s];
        if (held == NO_SLOT) return s;
        if (any == NO_SLOT || windows->slot_use[s] < windows->slot_use[any]) any = s;
        if (windows->changed[held] == 0 &&
            (unchanged == NO_SLOT || windows->slot_use[s] < windows->slot_use[unchanged]))
            unchanged = s;
    }
    uint32_t slot = unchanged != NO_SLOT ? unchanged : any;
    uint32_t held = windows->slot_window[slot];
    if (windows->changed[held] != 0) write_window_out(windows, params, held);
    windows->window_slot[held] = NO_SLOT;
    windows->slot_window[slot] = NO_SLOT;
    return slot;
}

template <typename T> T* take(uint32_t count, bool* ok) {
    auto* block = static_cast<T*>(alloc_block(count * static_cast<uint32_t>(sizeof(T))));
    if (block == nullptr) *ok = false;
    return block;
}

}  // namespace

FatWindows* make_fat_windows(const DriveParams& params, uint32_t slots) {
    auto* windows = static_cast<FatWindows*>(alloc_block(sizeof(FatWindows)));
    if (windows == nullptr) return nullptr;
    std::memset(windows, 0, sizeof *windows);
    uint32_t bps = params.bytes_per_sector == 0 ? 1 : params.bytes_per_sector;
    windows->window_sectors = std::clamp<uint32_t>(FAT_WINDOW_BYTES / bps, 1, MAX_WINDOW_SECTORS);
    windows->window_bytes = windows->window_sectors * params.bytes_per_sector;
    windows->window_count = (params.fat_sectors + windows->window_sectors - 1) / windows->window_sectors;
    windows->fat_bytes = params.fat_sectors * params.bytes_per_sector;
    windows->slot_count = std::min(slots, windows->window_count);
    windows->last_window = NO_SLOT;
    windows->last_slot = NO_SLOT;

    bool ok = true;
    uint32_t count = windows->window_count == 0 ? 1 : windows->window_count;
    windows->changed = take<uint64_t>(count, &ok);
    windows->changed_list = take<uint32_t>(count, &ok);
    windows->listed = take<uint8_t>(count, &ok);
    if (windows->slot_count != 0) {
        windows->slot_bytes = take<uint8_t>(windows->slot_count * windows->window_bytes, &ok);
        windows->slot_window = take<uint32_t>(windows->slot_count, &ok);
        windows->slot_use = take<uint64_t>(windows->slot_count, &ok);
        windows->window_slot = take<uint32_t>(count, &ok);
    }
    if (!ok) {
        free_fat_windows(windows);
        return nullptr;
    }
    std::memset(windows->changed, 0, count * sizeof(uint64_t));
    std::memset(windows->listed, 0, count);
    if (windows->slot_count != 0) {
        std::fill(windows->slot_window, windows->slot_window + windows->slot_count, NO_SLOT);
        std::fill(windows->slot_use, windows->slot_use + windows->slot_count, 0);
        std::fill(windows->window_slot, windows->window_slot + count, NO_SLOT);
    }
    return windows;
}

void free_fat_windows(FatWindows* windows) {
    if (windows == nullptr) return;
    uint32_t count = windows->window_count == 0 ? 1 : windows->window_count;
    free_block(windows->changed, count * sizeof(uint64_t));
    free_block(windows->changed_list, count * sizeof(uint32_t));
    free_block(windows->listed, count);
    free_block(windows->slot_bytes, windows->slot_count * windows->window_bytes);
    free_block(windows->slot_window, windows->slot_count * sizeof(uint32_t));
    free_block(windows->slot_use, windows->slot_count * sizeof(uint64_t));
    free_block(windows->window_slot, count * sizeof(uint32_t));
    free_block(windows, sizeof *windows);
}

uint8_t* window_in_memory(FatWindows* windows, const DriveParams& params, uint32_t window) {
    if (window >= windows->window_count || windows->slot_count == 0) return nullptr;
    uint32_t slot = window == windows->last_window ? windows->last_slot : windows->window_slot[window];
    if (slot == NO_SLOT) {
        slot = free_slot(windows, params);
        uint8_t* into = windows->slot_bytes + static_cast<size_t>(slot) * windows->window_bytes;
        uint32_t first = copy_first_sector(params, active_fat_copy(params)) + window * windows->window_sectors;
        uint32_t sectors = sectors_of_window(*windows, params, window);
        if (read_sectors(params.drive, FirstSector{first}, SectorCount{static_cast<uint16_t>(sectors)},
                         std::span<uint8_t>(into, windows->window_bytes)) != 0) {
            windows->last_window = NO_SLOT;
            return nullptr;
        }
        windows->slot_window[slot] = window;
        windows->window_slot[window] = slot;
    }
    windows->slot_use[slot] = ++windows->clock;
    windows->last_window = window;
    windows->last_slot = slot;
    return windows->slot_bytes + static_cast<size_t>(slot) * windows->window_bytes;
}

void note_fat_change(FatWindows* windows, uint32_t offset, uint32_t length) {
    uint32_t bps = windows->window_bytes / windows->window_sectors;
    for (uint32_t sector = offset / bps; sector <= (offset + length - 1) / bps; ++sector) {
        uint32_t window = sector / windows->window_sectors;
        if (!windows->listed[window]) {
            windows->listed[window] = 1;
            windows->changed_list[windows->changed_count++] = window;
        }
        windows->changed[window] |= uint64_t{1} << (sector % windows->window_sectors);
    }
}

int write_fat_changes(FatWindows* windows, const DriveParams& params, std::span<const uint8_t> whole_fat) {
    uint32_t* list = windows->changed_list;
    std::sort(list, list + windows->changed_count);
    int result = 0;
    for (uint16_t copy = 0; copy < params.fat_count; ++copy) {
        if (!fat_copy_is_kept(params, copy)) continue;
        uint16_t bit = static_cast<uint16_t>(1u << copy);
        if ((windows->whole_copies & bit) != 0) {
            if (bring_copy_in_line(params, copy, whole_fat) != 0) {
                result = 1;
            } else {
                windows->whole_copies = static_cast<uint16_t>(windows->whole_copies & ~bit);
            }
            continue;
        }
        for (uint32_t i = 0; i < windows->changed_count; ++i) {
            uint32_t window = list[i];
            std::span<const uint8_t> bytes = window_bytes(*windows, params, whole_fat, window);
            if (windows->changed[window] == 0 || bytes.empty()) continue;
            if (write_window_runs(*windows, params, copy, window, bytes) == 0) continue;
            result = 1;
            // A whole FAT in memory: a copy that failed is written whole
            // from now on, so that it ends as writing it whole would leave it.
            if (!whole_fat.empty()) {
                windows->whole_copies = static_cast<uint16_t>(windows->whole_copies | bit);
                break;
            }
        }
    }
    for (uint32_t i = 0; i < windows->changed_count; ++i) {
        windows->changed[list[i]] = 0;
        windows->listed[list[i]] = 0;
    }
    windows->changed_count = 0;
    return result;
}
