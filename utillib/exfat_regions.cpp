// The bitmap and the FAT of an exFAT volume seen through windows.
#include <algorithm>
#include <cstring>

#include "utillib/exfat.h"

namespace {

// The number of an empty slot; no offset in a region leads to a window with this number.
constexpr uint64_t NO_WINDOW = UINT64_MAX;

// Moves `count` sectors of the region from sector `first` (counted within
// the region) to or from `buffer`, across the extents they lie in, each
// piece by `move` (read_sectors or write_sectors): 0, or 1 when a call
// failed or the buffer does not hold the sectors.
template <typename Byte, typename Move>
int region_io(const ExfatRegion& r, uint64_t first, uint32_t count, std::span<Byte> buffer, Move move) {
    if (static_cast<uint64_t>(count) * r.bytes_per_sector > buffer.size()) return 1;
    uint64_t base = 0;
    size_t at = 0;
    // `base` is the region sector at which the extent starts. With extents {100, 8} and {200, 8},
    // four sectors from region sector 6 become two from disk sector 106 and two from 200.
    for (const SectorExtent& e : r.extents) {
        while (count != 0 && first < base + e.count) {
            uint64_t within = first - base;
            uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(count, e.count - within));
            // The sector count of a call is 16-bit; the inner loop goes round again for the rest
            // of a longer extent.
            n = std::min<uint32_t>(n, 0xFFFF);
            uint64_t sector = e.first + within;
            if (sector > 0xFFFFFFFFu) return 1;
            size_t bytes = static_cast<size_t>(n) * r.bytes_per_sector;
            if (move(r.drive, FirstSector{static_cast<uint32_t>(sector)}, SectorCount{static_cast<uint16_t>(n)},
                     buffer.subspan(at, bytes)) != 0) {
                return 1;
            }
            at += bytes;
            first += n;
            count -= n;
        }
        base += e.count;
    }
    // Sectors left over mean the request ran past the last extent, which counts as a failure even
    // though the earlier part was moved.
    return count == 0 ? 0 : 1;
}

int region_read(const ExfatRegion& r, uint64_t first, uint32_t count, std::span<uint8_t> into) {
    return region_io(r, first, count, into, read_sectors);
}

int region_write(const ExfatRegion& r, uint64_t first, uint32_t count, std::span<const uint8_t> from) {
    return region_io(r, first, count, from, write_sectors);
}

// A part sector at the end counts whole: 1300 bytes take 3 sectors of 512.
uint64_t region_sectors(const ExfatRegion& r) { return (r.bytes + r.bytes_per_sector - 1) / r.bytes_per_sector; }

// The last window may be short: in a region of 300 sectors with windows of 128, window 2 starts at
// 256 and has 44. The window must start inside the region, or the subtraction would wrap; the
// callers' check against `bytes` sees to that.
uint32_t sectors_of_window(const ExfatRegion& r, uint64_t window) {
    uint64_t first = window * r.window_sectors;
    return static_cast<uint32_t>(std::min<uint64_t>(r.window_sectors, region_sectors(r) - first));
}

// Writes the changed sectors of a slot, `dirty_low` up to but not including `dirty_high`; equal
// values mean nothing changed. The range is emptied even when the write fails, so it is not tried
// again, and the failure is kept in `write_failed` for region_flush.
int write_dirty(ExfatRegion* r, RegionWindow* slot) {
    if (slot->dirty_low == slot->dirty_high) return 0;
    uint64_t first = slot->window * r->window_sectors + slot->dirty_low;
    int failed = region_write(
        *r, first, slot->dirty_high - slot->dirty_low,
        std::span<const uint8_t>(slot->bytes).subspan(static_cast<size_t>(slot->dirty_low) * r->bytes_per_sector));
    slot->dirty_low = slot->dirty_high = 0;
    if (failed != 0) r->failed = r->write_failed = true;
    return failed;
}

// The slot that holds the window of `offset`, read when it is not in
// memory (the slot used least recently is written out and taken): nullptr
// when the read fails.
RegionWindow* window_of(ExfatRegion* r, uint64_t offset) {
    uint64_t window = offset / (static_cast<uint64_t>(r->window_sectors) * r->bytes_per_sector);
    // Runs of nearby offsets end here without a search. The clock need not move, as the last slot
    // already has the highest stamp.
    if (r->last < r->slots.size() && r->slots[r->last].window == window) return &r->slots[r->last];
    size_t pick = 0;
    for (size_t i = 0; i < r->slots.size(); ++i) {
        if (r->slots[i].window == window) {
            r->slots[i].used = ++r->clock;
            r->last = i;
            return &r->slots[i];
        }
        // Slots never filled have stamp 0, so they are taken before a filled one is given up.
        if (r->slots[i].used < r->slots[pick].used) pick = i;
    }
    RegionWindow* slot = &r->slots[pick];
    // The changes must go out before the buffer is read over.
    if (slot->window != NO_WINDOW) write_dirty(r, slot);
    // The slot is marked empty before the read, so a failed read cannot leave mixed bytes under
    // the old window's number.
    slot->window = NO_WINDOW;
    // The buffer is made on first use, so slots that are never needed take no memory.
    if (slot->bytes.empty()) slot->bytes.assign(static_cast<size_t>(r->window_sectors) * r->bytes_per_sector, 0);
    if (region_read(*r, window * r->window_sectors, sectors_of_window(*r, window), slot->bytes) != 0) {
        r->failed = true;
        return nullptr;
    }
    slot->window = window;
    slot->used = ++r->clock;
    r->last = pick;
    return slot;
}

}  // namespace

// Sets up a region of `bytes` bytes over the extents, in their order, without reading the disk.
// Calling it again on a region drops its windows, so unsaved changes must be flushed first.
void region_init(ExfatRegion* r, uint8_t drive, uint32_t bytes_per_sector, std::vector<SectorExtent> extents,
                 uint64_t bytes, uint32_t slots) {
    r->drive = drive;
    r->bytes_per_sector = bytes_per_sector;
    r->extents = std::move(extents);
    r->bytes = bytes;
    r->window_sectors = std::max<uint32_t>(1, REGION_WINDOW_BYTES / bytes_per_sector);
    uint64_t windows = (region_sectors(*r) + r->window_sectors - 1) / r->window_sectors;
    // At least one slot, but no more than there are windows to fill them.
    r->slots.assign(
        static_cast<size_t>(std::min<uint64_t>(std::max<uint32_t>(slots, 1), std::max<uint64_t>(windows, 1))),
        RegionWindow{NO_WINDOW, 0, 0, 0, {}});
    r->clock = 0;
    // Past the end of `slots`, so the first lookup skips the shortcut.
    r->last = SIZE_MAX;
    r->failed = false;
    r->write_failed = false;
}

// Gives nullptr past the end or when the read fails. The pointer holds until a later lookup needs
// the slot for another window, so the value should be taken at once. Bytes up to the end of the
// same sector can be read through it too.
const uint8_t* region_byte(ExfatRegion* r, uint64_t offset) {
    if (offset >= r->bytes) return nullptr;
    RegionWindow* slot = window_of(r, offset);
    if (slot == nullptr) return nullptr;
    uint64_t window_bytes = static_cast<uint64_t>(r->window_sectors) * r->bytes_per_sector;
    return slot->bytes.data() + offset % window_bytes;
}

// Like region_byte, but the sector is marked as changed before the caller has written to it. The
// change reaches the disk when the slot is reused or region_flush runs.
uint8_t* region_byte_for_change(ExfatRegion* r, uint64_t offset) {
    if (offset >= r->bytes) return nullptr;
    RegionWindow* slot = window_of(r, offset);
    if (slot == nullptr) return nullptr;
    uint64_t window_bytes = static_cast<uint64_t>(r->window_sectors) * r->bytes_per_sector;
    uint32_t within = static_cast<uint32_t>(offset % window_bytes);
    uint32_t sector = within / r->bytes_per_sector;
    if (slot->dirty_low == slot->dirty_high) {
        slot->dirty_low = sector;
        slot->dirty_high = sector + 1;
    } else {
        // One range covers the changes: sectors 3 and 7 give 3 up to 8. The untouched sectors
        // between are written with the bytes they were read with.
        slot->dirty_low = std::min(slot->dirty_low, sector);
        slot->dirty_high = std::max(slot->dirty_high, sector + 1);
    }
    return slot->bytes.data() + within;
}

// Goes straight to the disk past the windows, so changes still held in a window are not seen until
// they are flushed.
int region_read_sectors(const ExfatRegion& r, uint64_t first, uint32_t count, std::span<uint8_t> into) {
    return region_read(r, first, count, into);
}

// The windows are not updated, so one already in memory keeps its older bytes.
int region_write_sectors(const ExfatRegion& r, uint64_t first, uint32_t count, std::span<const uint8_t> from) {
    return region_write(r, first, count, from);
}

// Writes the changes of every slot and returns 1 if a write failed since the last flush, including
// those made when a slot was reused. `write_failed` starts afresh; `failed` stays set until
// region_init.
int region_flush(ExfatRegion* r) {
    for (RegionWindow& slot : r->slots)
        if (slot.window != NO_WINDOW) write_dirty(r, &slot);
    int result = r->write_failed ? 1 : 0;
    r->write_failed = false;
    return result;
}
