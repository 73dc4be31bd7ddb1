// Inside the FAT in memory (utillib/fat.h): the record of which FAT
// sectors changed since the last write, and the windows through which a
// large volume's FAT is read.  A window is a run of FAT sectors
// (FAT_WINDOW_BYTES, at most 64 sectors); the FAT is cut into windows on
// every volume, so that changed sectors are kept as one 64-bit mask a
// window, and on a large volume the windows are also what is read and held.
#pragma once

#include <cstdint>
#include <span>

#include "utillib/fat.h"

constexpr uint32_t NO_SLOT = 0xFFFFFFFF;

struct FatWindows {
    uint32_t window_sectors;  // FAT sectors of one window
    uint32_t window_bytes;
    uint32_t window_count;  // windows of one FAT copy; the last may be short
    uint32_t fat_bytes;     // bytes of one FAT copy

    // Changed sectors, by window: bit s of changed[w] is sector
    // w x window_sectors + s.  changed_list holds each window with changes
    // once, in the order it was first changed.
    uint64_t* changed;
    uint32_t* changed_list;
    uint8_t* listed;
    uint32_t changed_count;

    // Copies the next write_fat makes what the whole FAT in memory holds
    // (bit per copy): the copies after the one read, until a write of them
    // succeeds.
    uint16_t whole_copies;

    // The windows in memory (slot_count 0 when the whole FAT is in
    // fat_table.buffer).
    uint32_t slot_count;
    uint8_t* slot_bytes;    // slot_count x window_bytes
    uint32_t* slot_window;  // the window each slot holds, or NO_SLOT
    uint64_t* slot_use;     // when each slot was last used
    uint32_t* window_slot;  // the slot each window is in, or NO_SLOT
    uint64_t clock;
    uint32_t last_window;  // the window fat_get and fat_set met last
    uint32_t last_slot;
};

// Sets up the windows of the FAT of `params`, with `slots` windows in
// memory (0 when the whole FAT is in one buffer): the block, or nullptr
// when there is no memory for it.
FatWindows* make_fat_windows(const DriveParams& params, uint32_t slots);
void free_fat_windows(FatWindows* windows);

// The bytes of window `window` in memory, read from the FAT's active copy
// when it is not there yet (a changed window is written out first when
// every slot holds changes): nullptr when the read fails.
uint8_t* window_in_memory(FatWindows* windows, const DriveParams& params, uint32_t window);

// Notes that the FAT bytes from `offset` on, `length` of them, changed.
void note_fat_change(FatWindows* windows, uint32_t offset, uint32_t length);

// Writes the changed sectors over every copy the drive keeps, window after
// window in ascending order; brings the copies that whole_copies names in
// line with the whole FAT in memory instead; then forgets the changes.  0,
// or 1 when a write failed.  `whole_fat`: the whole FAT in memory (one
// copy's bytes), or empty when it is held in windows.
[[nodiscard]] int write_fat_changes(FatWindows* windows, const DriveParams& params, std::span<const uint8_t> whole_fat);
