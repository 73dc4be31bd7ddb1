// The system area of the entire-disk passes: the reserved sectors after the
// boot record, the FAT copies and the root directory, one sector per call,
// from first_data_sector - 1 down to 1.  On FAT32 the copy of the boot
// record in the reserved sectors is left as it is, like the boot record.
// A plain wipe leaves every FAT copy empty behind its kept header, so the
// disk is an empty, usable volume; on FAT32 that also takes the root
// directory's cluster, emptied and marked as the end of its chain, and a
// renewed FSInfo sector.
#include <cstring>

#include "engine.h"
#include "fat_header.h"
#include "platform/little_endian.h"
#include "utillib/console.h"
#include "utillib/fat.h"
#include "utillib/frame.h"

namespace {

uint8_t drive_number() { return static_cast<uint8_t>(disk_wipe.drive_letter - 'A'); }

bool is_fat32() { return fat_entry_bits(disk_wipe.drive_layout) == 32; }

// The copy of the boot record that the passes leave alone (FAT32), or 0.
uint32_t kept_boot_copy() {
    const DriveParams& layout = disk_wipe.drive_layout;
    uint16_t backup = layout.backup_boot_sector;
    return is_fat32() && backup != NO_SECTOR && backup < layout.first_fat_sector ? backup : 0;
}

// The first sector of a FAT copy; 0 for a copy that does not lie within the
// system area, which a layout at odds with itself could give.  Sector 0 is
// the boot record and is never written.
uint32_t fat_copy_sector(uint16_t copy) {
    const DriveParams& layout = disk_wipe.drive_layout;
    uint64_t sector = layout.first_fat_sector + static_cast<uint64_t>(copy) * layout.fat_sectors;
    return sector < layout.first_data_sector ? static_cast<uint32_t>(sector) : 0;
}

// The first bytes (4, or 8 on FAT32) of the first FAT copy whose first
// sector can be read; false when none can.
bool read_saved_fat_head(uint8_t* head, int bytes) {
    uint8_t* buffer = disk_wipe.cluster_buffer;
    for (uint16_t copy = 0; copy < disk_wipe.drive_layout.fat_count; ++copy) {
        uint32_t sector = fat_copy_sector(copy);
        if (sector == 0 || read_sectors(drive_number(), 1, sector, buffer) != 0) continue;
        std::memcpy(head, buffer, static_cast<size_t>(bytes));
        return true;
    }
    return false;
}

void report_sector_error(const char* operation, uint32_t sector) {
    put_line_end();
    put_error_operation(operation);
    put_text(" the system portion: sector ");
    put_number(sector);
    put_line_end();
    exit_code = 1;
}

// The sectors that the system pass could not write, among those written
// again afterwards (the first sectors of the FAT copies, the sectors of the
// root directory's FAT32 entry): their failure has been told once.
struct RewrittenSectors {
    uint32_t failed[2 * 9];
    int count;
};

void note_failure(RewrittenSectors* told, uint32_t sector) {
    if (told->count < static_cast<int>(sizeof told->failed / sizeof told->failed[0]))
        told->failed[told->count++] = sector;
}

bool already_told(const RewrittenSectors& told, uint32_t sector) {
    for (int i = 0; i < told.count; ++i)
        if (told.failed[i] == sector) return true;
    return false;
}

// FAT sector `index` of every copy from the buffer, copy 0 first.
void write_fat_sector(uint32_t index, const RewrittenSectors& told) {
    for (uint16_t copy = 0; copy < disk_wipe.drive_layout.fat_count; ++copy) {
        uint32_t sector = fat_copy_sector(copy);
        if (sector == 0) continue;
        sector += index;
        if (write_sectors(drive_number(), 1, sector, disk_wipe.cluster_buffer) != 0 && !already_told(told, sector))
            report_sector_error("writing", sector);
    }
}

// Whether a sector of the system pass is one that is written again after it.
bool is_rewritten(uint32_t sector, uint32_t root_index) {
    for (uint16_t copy = 0; copy < disk_wipe.drive_layout.fat_count; ++copy) {
        uint32_t first = fat_copy_sector(copy);
        if (first != 0 && (sector == first || sector == first + root_index)) return true;
    }
    return false;
}

// The FAT32 parts of an empty volume: the root directory's cluster emptied
// (the buffer holds zeros), a fresh FSInfo sector and its copy beside the
// boot record's copy, and the FAT sectors with the kept head and the root's
// end of chain.
void make_empty_fat32(const uint8_t head[FAT32_HEAD_BYTES], const RewrittenSectors& told) {
    const DriveParams& layout = disk_wipe.drive_layout;
    uint32_t root = layout.root_cluster;
    if (write_cluster(root) != 0) report_sector_error("writing", cluster_to_sector(layout, root));
    if (has_fsinfo(layout)) {
        make_fsinfo(disk_wipe.cluster_buffer, layout.bytes_per_sector, layout.max_cluster - 2, root);
        uint32_t places[2] = {layout.fsinfo_sector,
                              kept_boot_copy() == 0 ? 0 : kept_boot_copy() + layout.fsinfo_sector};
        for (uint32_t sector : places) {
            if (sector == 0 || sector >= layout.first_fat_sector) continue;
            if (write_sectors(drive_number(), 1, sector, disk_wipe.cluster_buffer) != 0)
                report_sector_error("writing", sector);
        }
    }
    uint32_t root_index = static_cast<uint32_t>(4ull * root / layout.bytes_per_sector);
    make_fat32_sector(disk_wipe.cluster_buffer, layout.bytes_per_sector, 0, head, root);
    write_fat_sector(0, told);
    if (root_index != 0) {
        make_fat32_sector(disk_wipe.cluster_buffer, layout.bytes_per_sector, root_index, head, root);
        write_fat_sector(root_index, told);
    }
}

}  // namespace

void write_system_area(uint8_t value) {
    const DriveParams& layout = disk_wipe.drive_layout;
    if (!disk_wipe.log) put_text("System area");

    uint8_t head[FAT32_HEAD_BYTES] = {};
    bool have_head = false;
    if (!disk_wipe.government) {
        have_head = read_saved_fat_head(head, is_fat32() ? FAT32_HEAD_BYTES : 4);
        std::memset(disk_wipe.cluster_buffer, 0, disk_wipe.cluster_bytes);
    } else {
        // The system area gets the value of this pass, as the clusters did.
        std::memset(disk_wipe.cluster_buffer, value, disk_wipe.cluster_bytes);
    }
    uint32_t root_index = is_fat32() ? static_cast<uint32_t>(4ull * layout.root_cluster / layout.bytes_per_sector) : 0;

    RewrittenSectors told = {{}, 0};
    uint32_t kept = kept_boot_copy();
    for (uint32_t sector = layout.first_data_sector - 1; sector >= 1 && sector < layout.first_data_sector; --sector) {
        if (sector == kept) continue;
        if (write_sectors(drive_number(), 1, sector, disk_wipe.cluster_buffer) != 0) {
            report_sector_error("writing", sector);
            if (is_rewritten(sector, root_index)) note_failure(&told, sector);
        }
    }

    if (!disk_wipe.government) {
        uint32_t saved_fat_head = get_le32(head);
        if (is_fat32() && have_head) {
            make_empty_fat32(head, told);
        } else if (!is_fat32() && saved_fat_head != 0) {
            make_fat_header(disk_wipe.cluster_buffer, layout.bytes_per_sector, saved_fat_head,
                            fat_entry_bits(layout) == 16);
            write_fat_sector(0, told);
        }
    }
    if (!disk_wipe.log) clear_progress();
}

void verify_system_area(uint8_t value) {
    const DriveParams& layout = disk_wipe.drive_layout;
    if (!disk_wipe.log) put_text("System area");
    uint32_t kept = kept_boot_copy();
    for (uint32_t sector = layout.first_data_sector - 1; sector >= 1 && sector < layout.first_data_sector; --sector) {
        if (sector == kept) continue;
        if (read_sectors(drive_number(), 1, sector, disk_wipe.cluster_buffer) != 0) {
            report_sector_error("reading", sector);
            continue;
        }
        if (compare_with_value(value, layout.bytes_per_sector, 0) != 0) break;
    }
    if (!disk_wipe.log) clear_progress();
}
