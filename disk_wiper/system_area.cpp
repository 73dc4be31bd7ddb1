// The system area of the entire-disk passes: the reserved sectors after the
// boot record, the FAT copies and the root directory, one sector per call,
// from first_data_sector - 1 down to 1.  On FAT32 the copy of the boot
// record in the reserved sectors is left as it is, like the boot record.
// A plain wipe leaves every FAT copy empty behind its kept header, so the
// disk is an empty, usable volume; on FAT32 that also takes the root
// directory's cluster, emptied and marked as the end of its chain, and a
// renewed FSInfo sector.  When the boot record names a volume label, the
// emptied root directory holds it again, as its first entry, so that the
// volume agrees with its boot record.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "engine.h"
#include "fat_header.h"
#include "platform/dos.h"
#include "platform/little_endian.h"
#include "utillib/console.h"
#include "utillib/fat.h"
#include "utillib/frame.h"

namespace {

uint8_t drive_number(const DiskWipeSettings& settings) { return static_cast<uint8_t>(settings.drive_letter - 'A'); }

bool is_fat32(const DiskWipeSettings& settings) { return fat_entry_bits(settings.drive_layout) == 32; }

// The copy of the boot record that the passes leave alone (FAT32), or 0.
uint32_t kept_boot_copy(const DiskWipeSettings& settings) {
    const DriveParams& layout = settings.drive_layout;
    uint16_t backup = layout.backup_boot_sector;
    return is_fat32(settings) && backup != NO_SECTOR && backup < layout.first_fat_sector ? backup : 0;
}

// The first sector of a FAT copy; 0 for a copy that does not lie within the
// system area, which a layout at odds with itself could give.  Sector 0 is
// the boot record and is never written.
uint32_t fat_copy_sector(const DiskWipeSettings& settings, uint16_t copy) {
    const DriveParams& layout = settings.drive_layout;
    uint64_t sector = layout.first_fat_sector + static_cast<uint64_t>(copy) * layout.fat_sectors;
    return sector < layout.first_data_sector ? static_cast<uint32_t>(sector) : 0;
}

// The first bytes (4, or 8 on FAT32) of the first FAT copy whose first
// sector can be read; false when none can.
bool read_saved_fat_head(const DiskWipeSettings& settings, uint8_t* head, int bytes) {
    std::span<uint8_t> buffer = cluster_bytes_of(settings);
    for (uint16_t copy = 0; copy < settings.drive_layout.fat_count; ++copy) {
        uint32_t sector = fat_copy_sector(settings, copy);
        if (sector == 0 || read_sectors(drive_number(settings), FirstSector{sector}, SectorCount{1}, buffer) != 0)
            continue;
        std::memcpy(head, buffer.data(), static_cast<size_t>(bytes));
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
void write_fat_sector(const DiskWipeSettings& settings, uint32_t index, const RewrittenSectors& told) {
    for (uint16_t copy = 0; copy < settings.drive_layout.fat_count; ++copy) {
        uint32_t sector = fat_copy_sector(settings, copy);
        if (sector == 0) continue;
        sector += index;
        if (write_sectors(drive_number(settings), FirstSector{sector}, SectorCount{1}, cluster_bytes_of(settings)) !=
                0 &&
            !already_told(told, sector))
            report_sector_error("writing", sector);
    }
}

// System sectors that follow each other: `count` from `start` up.  The
// passes visit them from the highest down, in runs that stop short of the
// kept boot copy; a run is one sector on a drive the DOS 3.30 record
// describes, up to a run buffer's worth on the larger volumes.
struct SectorRun {
    uint32_t start;
    uint32_t count;
};

// The next run at or below `*next` (then below it); false when none is left.
bool next_system_run(const DiskWipeSettings& settings, uint32_t* next, SectorRun* run) {
    uint32_t kept = kept_boot_copy(settings);
    if (*next != 0 && *next == kept) --*next;
    if (*next == 0) return false;
    uint32_t bound = kept != 0 && kept < *next ? kept + 1 : 1;
    uint32_t limit = run_limit(settings) == 1 ? 1 : run_limit(settings) * (settings.drive_layout.cluster_mask + 1u);
    run->count = std::min(limit, *next - bound + 1);
    run->start = *next - run->count + 1;
    *next = run->start - 1;
    return true;
}

// The first system sector the passes visit.
uint32_t highest_system_sector(const DiskWipeSettings& settings) {
    uint32_t first_data = settings.drive_layout.first_data_sector;
    return first_data == 0 ? 0 : first_data - 1;
}

// The buffer a run of system sectors goes from or to.
std::span<uint8_t> run_bytes(const DiskWipeSettings& settings, const SectorRun& run) {
    return run.count > 1 ? run_bytes_of(settings) : cluster_bytes_of(settings);
}

// Whether a sector of the system pass is one that is written again after it.
bool is_rewritten(const DiskWipeSettings& settings, uint32_t sector, uint32_t root_index) {
    for (uint16_t copy = 0; copy < settings.drive_layout.fat_count; ++copy) {
        uint32_t first = fat_copy_sector(settings, copy);
        if (first != 0 && (sector == first || sector == first + root_index)) return true;
    }
    return false;
}

// The FAT32 parts of an empty volume: the root directory's cluster emptied
// (the buffer holds zeros), a fresh FSInfo sector and its copy beside the
// boot record's copy, and the FAT sectors with the kept head and the root's
// end of chain.
void make_empty_fat32(const DiskWipeSettings& settings, const uint8_t head[FAT32_HEAD_BYTES],
                      const RewrittenSectors& told) {
    const DriveParams& layout = settings.drive_layout;
    uint32_t root = layout.root_cluster;
    if (write_cluster(settings, root) != 0) report_sector_error("writing", cluster_to_sector(layout, root));
    if (has_fsinfo(layout)) {
        make_fsinfo(settings.cluster_buffer, layout.bytes_per_sector, layout.max_cluster - 2, root);
        uint32_t places[2] = {layout.fsinfo_sector,
                              kept_boot_copy(settings) == 0 ? 0 : kept_boot_copy(settings) + layout.fsinfo_sector};
        for (uint32_t sector : places) {
            if (sector == 0 || sector >= layout.first_fat_sector) continue;
            if (write_sectors(drive_number(settings), FirstSector{sector}, SectorCount{1},
                              cluster_bytes_of(settings)) != 0)
                report_sector_error("writing", sector);
        }
    }
    uint32_t root_index = static_cast<uint32_t>(4ull * root / layout.bytes_per_sector);
    make_fat32_sector(settings.cluster_buffer, layout.bytes_per_sector, 0, head, root);
    write_fat_sector(settings, 0, told);
    if (root_index != 0) {
        make_fat32_sector(settings.cluster_buffer, layout.bytes_per_sector, root_index, head, root);
        write_fat_sector(settings, root_index, told);
    }
}

// The boot record's volume label (11 bytes), when it names one: an
// extended boot signature and a label that is not "NO NAME".
constexpr int BOOT_SIGNATURE_AT = 38, BOOT_LABEL_AT = 43;  // FAT12/16
constexpr int BOOT32_SIGNATURE_AT = 66, BOOT32_LABEL_AT = 71;
constexpr uint8_t EXTENDED_BOOT_SIGNATURE = 0x29;
constexpr int LABEL_BYTES = 11;

bool boot_record_label(const DiskWipeSettings& settings, std::span<uint8_t> sector, uint8_t label[LABEL_BYTES]) {
    if (settings.drive_layout.bytes_per_sector < 512 ||
        read_sectors(drive_number(settings), FirstSector{0}, SectorCount{1}, sector) != 0)
        return false;
    int signature_at = is_fat32(settings) ? BOOT32_SIGNATURE_AT : BOOT_SIGNATURE_AT;
    int label_at = is_fat32(settings) ? BOOT32_LABEL_AT : BOOT_LABEL_AT;
    if (sector[signature_at] != EXTENDED_BOOT_SIGNATURE) return false;
    std::memcpy(label, sector.data() + label_at, LABEL_BYTES);
    if (std::memcmp(label, "NO NAME    ", LABEL_BYTES) == 0 || label[0] == 0x00 || label[0] == ' ') return false;
    if (label[0] == DIR_ENTRY_ERASED) label[0] = DIR_ENTRY_E5;  // E5h would read as an erased entry
    return true;
}

// The first sector of the root directory, or 0 when the layout gives none
// past the FAT copies.
uint32_t first_root_sector(const DiskWipeSettings& settings) {
    const DriveParams& layout = settings.drive_layout;
    if (is_fat32(settings)) {
        uint32_t root = layout.root_cluster;
        return root >= 2 && root <= layout.max_cluster ? cluster_to_sector(layout, root) : 0;
    }
    uint64_t fats_end = layout.first_fat_sector + static_cast<uint64_t>(layout.fat_count) * layout.fat_sectors;
    return layout.first_root_sector >= fats_end && layout.first_root_sector < layout.first_data_sector
               ? layout.first_root_sector
               : 0;
}

// The emptied root directory's first sector with the boot record's volume
// label as its first entry.  A failure is not told: the sector's wipe has
// been, and the volume is usable without its label.
void put_back_volume_label(const DiskWipeSettings& settings) {
    std::span<uint8_t> buffer = cluster_bytes_of(settings);
    uint8_t label[LABEL_BYTES];
    uint32_t sector = first_root_sector(settings);
    if (sector == 0 || !boot_record_label(settings, buffer, label)) return;
    std::memset(buffer.data(), 0, settings.drive_layout.bytes_per_sector);
    std::memcpy(buffer.data(), label, LABEL_BYTES);
    buffer[offsetof(DirEntry, attribute)] = DOS_ATTR_VOLUME;
    (void)write_sectors(drive_number(settings), FirstSector{sector}, SectorCount{1}, buffer);
}

}  // namespace

void write_system_area(const DiskWipeSettings& settings, uint8_t value) {
    const DriveParams& layout = settings.drive_layout;
    if (!settings.log) put_text("System area");

    uint8_t head[FAT32_HEAD_BYTES] = {};
    bool have_head = false;
    if (!settings.government) {
        have_head = read_saved_fat_head(settings, head, is_fat32(settings) ? FAT32_HEAD_BYTES : 4);
        std::memset(settings.cluster_buffer, 0, settings.cluster_bytes);
    } else {
        // The system area gets the value of this pass, as the clusters did.
        std::memset(settings.cluster_buffer, value, settings.cluster_bytes);
    }
    uint32_t root_index =
        is_fat32(settings) ? static_cast<uint32_t>(4ull * layout.root_cluster / layout.bytes_per_sector) : 0;

    if (settings.run_buffer != nullptr && settings.run_buffer != settings.cluster_buffer)
        std::memset(settings.run_buffer, settings.government ? value : 0,
                    static_cast<size_t>(run_limit(settings)) * settings.cluster_bytes);

    RewrittenSectors told = {{}, 0};
    uint32_t next = highest_system_sector(settings);
    SectorRun run = {0, 0};
    while (next_system_run(settings, &next, &run)) {
        if (run.count > 1 &&
            write_sectors(drive_number(settings), FirstSector{run.start}, SectorCount{static_cast<uint16_t>(run.count)},
                          run_bytes(settings, run)) == 0)
            continue;
        for (uint32_t sector = run.start + run.count - 1; sector >= run.start && sector != 0; --sector) {
            if (write_sectors(drive_number(settings), FirstSector{sector}, SectorCount{1},
                              cluster_bytes_of(settings)) == 0)
                continue;
            report_sector_error("writing", sector);
            if (is_rewritten(settings, sector, root_index)) note_failure(&told, sector);
        }
    }

    if (!settings.government) {
        uint32_t saved_fat_head = get_le32(head);
        if (is_fat32(settings) && have_head) {
            make_empty_fat32(settings, head, told);
        } else if (!is_fat32(settings) && saved_fat_head != 0) {
            make_fat_header(settings.cluster_buffer, layout.bytes_per_sector, saved_fat_head,
                            fat_entry_bits(layout) == 16);
            write_fat_sector(settings, 0, told);
        }
        put_back_volume_label(settings);
    }
    if (!settings.log) clear_progress();
}

void verify_system_area(const DiskWipeSettings& settings, uint8_t value) {
    const DriveParams& layout = settings.drive_layout;
    if (!settings.log) put_text("System area");
    uint32_t next = highest_system_sector(settings);
    SectorRun run = {0, 0};
    bool differs = false;
    while (!differs && next_system_run(settings, &next, &run)) {
        bool read_whole =
            run.count > 1 && read_sectors(drive_number(settings), FirstSector{run.start},
                                          SectorCount{static_cast<uint16_t>(run.count)}, run_bytes_of(settings)) == 0;
        for (uint32_t sector = run.start + run.count - 1; sector >= run.start && sector != 0; --sector) {
            const uint8_t* bytes = settings.cluster_buffer;
            if (read_whole) {
                bytes = settings.run_buffer + static_cast<size_t>(sector - run.start) * layout.bytes_per_sector;
            } else if (read_sectors(drive_number(settings), FirstSector{sector}, SectorCount{1},
                                    cluster_bytes_of(settings)) != 0) {
                report_sector_error("reading", sector);
                continue;
            }
            if (compare_bytes(settings, bytes, value, layout.bytes_per_sector, 0) != 0) {
                differs = true;  // the first difference ends the check of the system area
                break;
            }
        }
    }
    if (!settings.log) clear_progress();
}
