/*
 * Finds a boot region that passes its checks and turns its fields into the volume's geometry.
 * exfat_read_boot tries the main region first, with the sector size its own shift byte states, and
 * then the backup at each possible sector size. Whichever region passes stays in one shared
 * buffer, from which geometry_of takes and range-checks the layout. The caller's geometry is
 * filled only when both stages succeed; otherwise a reason is given.
 */
#include "exfat/exfat_boot.h"

#include <cstring>
#include <vector>

#include "platform/little_endian.h"

namespace {

// The main or backup region of 2^shift-byte sectors at `at`: true when its
// boot sector names exFAT, its zero field is zero, its signature is there
// and the checksum sector repeats the checksum of the 11 before it.
bool region_sound(const ImageDevice& device, uint64_t at, uint32_t shift, std::vector<uint8_t>* region) {
    uint32_t bps = 1u << shift;
    // At shift 9 the region is 12 x 512 = 6,144 bytes, at shift 12 it is 49,152. A read that comes
    // up short fails the region, so no zero left from the fill is taken for disk data.
    region->assign(static_cast<size_t>(EXFAT_BOOT_SECTORS) * bps, 0);
    if (at >= device.host_bytes || device_read_raw(device, at, region->data(), region->size()) != region->size()) {
        return false;
    }
    const uint8_t* b = region->data();
    // The stored shift must equal the one being tried. Without that test a region found at a wrong
    // size could be read with sector boundaries that are not its own.
    if (memcmp(b + EXFAT_BOOT_NAME_AT, "EXFAT   ", EXFAT_BOOT_NAME_BYTES) != 0 || b[EXFAT_SIGNATURE_AT] != 0x55 ||
        b[EXFAT_SIGNATURE_AT + 1] != 0xAA || b[EXFAT_SECTOR_SHIFT_AT] != shift) {
        return false;
    }
    for (uint32_t i = EXFAT_ZERO_FIRST_AT; i < EXFAT_ZERO_END_AT; i++) {
        if (b[i] != 0) {
            return false;
        }
    }
    uint32_t sum = exfat_boot_checksum(b, static_cast<size_t>(EXFAT_CHECKSUM_SECTOR) * bps);
    // The checksum fills its whole sector as repeated 32-bit values, and one that differs fails
    // the region.
    for (uint32_t i = 0; i < bps; i += 4) {
        if (get_le32(b + static_cast<size_t>(EXFAT_CHECKSUM_SECTOR) * bps + i) != sum) {
            return false;
        }
    }
    return true;
}

bool geometry_of(const uint8_t* b, ExfatGeometry* g, std::string* reason) {
    uint32_t sector_shift = b[EXFAT_SECTOR_SHIFT_AT];
    uint32_t cluster_shift = b[EXFAT_CLUSTER_SHIFT_AT];
    uint64_t volume_length = get_le64(b + EXFAT_VOLUME_LENGTH_AT);
    g->bytes_per_sector = 1u << sector_shift;
    // The sum is tested before cluster_bytes is worked out, which keeps that shift inside 32 bits:
    // shifts 9 and 16 add up to 25, which is 32 MB, the largest accepted.
    if (sector_shift + cluster_shift > EXFAT_MAX_CLUSTER_SHIFT) {
        *reason = "an exFAT volume whose clusters exceed 32 MB";
        return false;
    }
    g->sectors_per_cluster = 1u << cluster_shift;
    g->cluster_bytes = g->bytes_per_sector << cluster_shift;
    g->fat_offset = get_le32(b + EXFAT_FAT_OFFSET_AT);
    g->fat_length = get_le32(b + EXFAT_FAT_LENGTH_AT);
    g->heap_offset = get_le32(b + EXFAT_HEAP_OFFSET_AT);
    g->cluster_count = get_le32(b + EXFAT_CLUSTER_COUNT_AT);
    g->root_cluster = get_le32(b + EXFAT_ROOT_CLUSTER_AT);
    g->volume_flags = get_le16(b + EXFAT_VOLUME_FLAGS_AT);
    g->fat_count = b[EXFAT_FAT_COUNT_AT];
    g->percent_in_use = b[EXFAT_PERCENT_IN_USE_AT];
    if (b[EXFAT_REVISION_MAJOR_AT] != 1) {
        *reason = "an exFAT volume of revision " + std::to_string(b[EXFAT_REVISION_MAJOR_AT]) + "." +
                  std::to_string(b[EXFAT_REVISION_MINOR_AT]) + " (only 1.x is known)";
        return false;
    }
    if (volume_length > EXFAT_MAX_SECTORS) {
        *reason = "an exFAT volume of more than 4,294,967,295 sectors";
        return false;
    }
    g->volume_sectors = static_cast<uint32_t>(volume_length);
    // Both ends are worked out in 64 bits, since an offset plus a length from the disk can pass 32
    // bits and would wrap round to a small, plausible number.
    uint64_t fat_end = g->fat_offset + static_cast<uint64_t>(g->fat_length) * g->fat_count;
    uint64_t heap_end = g->heap_offset + static_cast<uint64_t>(g->cluster_count) * g->sectors_per_cluster;
    // Cluster numbers start at 2, so the FAT needs two entries more than there are clusters: 1,000
    // clusters take 1,002 x 4 = 4,008 bytes, or 8 sectors of 512. For the same reason the root may
    // be any cluster from 2 to cluster_count + 1. The FATs must end before the heap begins, and
    // the heap within the volume.
    bool sound = (g->fat_count == 1 || g->fat_count == 2) && g->fat_offset >= EXFAT_BOTH_BOOT_REGIONS &&
                 g->cluster_count >= 1 && g->cluster_count <= EXFAT_MAX_CLUSTER_COUNT &&
                 static_cast<uint64_t>(g->fat_length) * g->bytes_per_sector >=
                     (static_cast<uint64_t>(g->cluster_count) + 2) * 4 &&
                 fat_end <= g->heap_offset && heap_end <= volume_length && g->root_cluster >= 2 &&
                 g->root_cluster <= g->cluster_count + 1;
    if (!sound) {
        *reason = "an exFAT volume whose boot sector gives no usable layout";
        return false;
    }
    return true;
}

}  // namespace

bool exfat_read_boot(const ImageDevice& device, uint64_t base, ExfatGeometry* geometry, std::string* reason) {
    std::vector<uint8_t> region;
    uint8_t shift_byte = 0;
    // The shift byte is held to its range before region_sound uses it, because it sets both a
    // shift count and the size of the buffer.
    bool main_ok = device_read_raw(device, base + EXFAT_SECTOR_SHIFT_AT, &shift_byte, 1) == 1 &&
                   shift_byte >= EXFAT_MIN_SECTOR_SHIFT && shift_byte <= EXFAT_MAX_SECTOR_SHIFT &&
                   region_sound(device, base, shift_byte, &region);
    bool backup_ok = false;
    // The main region's sector size may be what is damaged: the backup
    // is looked for at each size it may have.
    for (uint32_t shift = EXFAT_MIN_SECTOR_SHIFT; !main_ok && !backup_ok && shift <= EXFAT_MAX_SECTOR_SHIFT; shift++) {
        // The backup follows the 12 sectors of the main region, so its place depends on the size
        // tried: byte 6,144 for 512-byte sectors, byte 49,152 for 4,096-byte ones.
        backup_ok = region_sound(device, base + (static_cast<uint64_t>(EXFAT_BOOT_SECTORS) << shift), shift, &region);
    }
    if (!main_ok && !backup_ok) {
        *reason = "an exFAT volume whose main and backup boot regions both fail their checksums";
        return false;
    }
    ExfatGeometry g;
    if (!geometry_of(region.data(), &g, reason)) {
        return false;
    }
    g.from_backup = !main_ok;
    *geometry = g;
    return true;
}
