// The system area of the entire-disk passes: the reserved sectors after the
// boot record, the FAT copies and the root directory, one sector per call,
// from first_data_sector - 1 down to 1.  A plain wipe leaves every FAT copy
// empty behind its kept header, so the disk is an empty, usable volume.
#include <cstring>

#include "engine.h"
#include "fat_header.h"
#include "platform/little_endian.h"
#include "utillib/console.h"
#include "utillib/fat.h"
#include "utillib/frame.h"

namespace {

uint8_t drive_number() { return static_cast<uint8_t>(disk_wipe.drive_letter - 'A'); }

// The first sector of a FAT copy; 0 for a copy that does not lie within the
// system area, which a layout at odds with itself could give.  Sector 0 is
// the boot record and is never written.
uint16_t fat_copy_sector(uint16_t copy) {
    const DriveParams& layout = disk_wipe.drive_layout;
    uint32_t sector = layout.first_fat_sector + static_cast<uint32_t>(copy) * layout.fat_sectors;
    return sector < layout.first_data_sector ? static_cast<uint16_t>(sector) : 0;
}

// The first 4 bytes of the first FAT copy whose first sector can be read; 0
// when none can.
uint32_t read_saved_fat_head() {
    uint8_t* buffer = disk_wipe.cluster_buffer;
    for (uint16_t copy = 0; copy < disk_wipe.drive_layout.fat_count; ++copy) {
        uint16_t sector = fat_copy_sector(copy);
        if (sector == 0 || read_sectors(drive_number(), 1, sector, buffer) != 0) continue;
        return get_le32(buffer);
    }
    return 0;
}

void report_sector_error(const char* operation, uint16_t sector) {
    char text[24];
    put_line_end();
    put_error_operation(operation);
    put_text(" the system portion: sector ");
    number_text(text, sector);
    put_line(text);
    exit_code = 1;
}

// Every FAT copy gets the header sector as its first sector; a copy that
// cannot be written is left as the system pass wrote it.
void write_fat_headers(uint32_t saved_fat_head) {
    const DriveParams& layout = disk_wipe.drive_layout;
    make_fat_header(disk_wipe.cluster_buffer, layout.bytes_per_sector, saved_fat_head,
                    layout.max_cluster >= FAT16_FROM_MAX_CLUSTER);
    for (uint16_t copy = 0; copy < layout.fat_count; ++copy) {
        uint16_t sector = fat_copy_sector(copy);
        if (sector != 0) write_sectors(drive_number(), 1, sector, disk_wipe.cluster_buffer);
    }
}

}  // namespace

void write_system_area(uint8_t value) {
    const DriveParams& layout = disk_wipe.drive_layout;
    if (!disk_wipe.log) put_text("System area");

    uint32_t saved_fat_head = 0;
    if (!disk_wipe.government) {
        saved_fat_head = read_saved_fat_head();
        std::memset(disk_wipe.cluster_buffer, 0, disk_wipe.cluster_bytes);
    } else {
        // The system area gets the value of this pass, as the clusters did.
        std::memset(disk_wipe.cluster_buffer, value, disk_wipe.cluster_bytes);
    }

    for (int32_t sector = static_cast<int32_t>(layout.first_data_sector) - 1; sector >= 1; --sector) {
        uint16_t s = static_cast<uint16_t>(sector);
        if (write_sectors(drive_number(), 1, s, disk_wipe.cluster_buffer) != 0) report_sector_error("writing", s);
    }

    if (!disk_wipe.government && saved_fat_head != 0) write_fat_headers(saved_fat_head);
    if (!disk_wipe.log) clear_progress();
}

void verify_system_area(uint8_t value) {
    const DriveParams& layout = disk_wipe.drive_layout;
    if (!disk_wipe.log) put_text("System area");
    for (int32_t sector = static_cast<int32_t>(layout.first_data_sector) - 1; sector >= 1; --sector) {
        uint16_t s = static_cast<uint16_t>(sector);
        if (read_sectors(drive_number(), 1, s, disk_wipe.cluster_buffer) != 0) {
            report_sector_error("reading", s);
            continue;
        }
        if (compare_with_value(value, layout.bytes_per_sector, 0) != 0) break;
    }
    if (!disk_wipe.log) clear_progress();
}
