// Drive checks and absolute sector access.
#include "utillib/disk.h"

#include <string>

#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/host_drives.h"
#include "platform/little_endian.h"
#include "utillib/console.h"
#include "utillib/frame.h"

// Fetches a drive's parameter record from DOS into a DriveParams, judges whether its layout makes
// sense, and moves raw sectors to and from the disk. get_drive_params asks for the shorter record
// first and the extended one second; whichever answers also sets or clears the drive's bit in
// long_form_drives, and transfer reads that bit to choose the call form. Parameters must therefore
// be fetched before a large drive's sectors are accessed, or the 16-bit form is used. Drive
// numbers here count from 0 for A, except in the remote check, which counts from 1.
static_assert(EXTENDED_PARAMS_BYTES == DOS_EXT_DPB_BYTES, "the extended drive parameter block is 61 bytes");

// Tries per read_sectors call. 0 counts as 1, and writes ignore it.
uint16_t read_attempts = 1;

namespace {

// Bits of the device attribute word that IOCTL 4409h gives for a drive.
constexpr uint16_t IOCTL_REMOTE_BITS = 0x1200;  // bit 12 remote, and bit 9
constexpr uint16_t IOCTL_SUBSTITUTED = 0x8000;

// Offsets of the fields of the extended drive parameter block.
constexpr int EXT_DRIVE = 0x00;
constexpr int EXT_UNIT = 0x01;
constexpr int EXT_BYTES_PER_SECTOR = 0x02;
constexpr int EXT_CLUSTER_MASK = 0x04;
constexpr int EXT_CLUSTER_SHIFT = 0x05;
constexpr int EXT_RESERVED_SECTORS = 0x06;
constexpr int EXT_FAT_COUNT = 0x08;
constexpr int EXT_ROOT_ENTRIES = 0x09;
constexpr int EXT_FAT_SECTORS_16 = 0x0F;  // 0 on FAT32
constexpr int EXT_FIRST_ROOT_SECTOR = 0x11;
constexpr int EXT_FAT_FLAGS = 0x23;
constexpr int EXT_FSINFO_SECTOR = 0x25;
constexpr int EXT_BACKUP_BOOT_SECTOR = 0x27;
constexpr int EXT_FIRST_DATA_SECTOR = 0x29;
constexpr int EXT_MAX_CLUSTER = 0x2D;
constexpr int EXT_FAT_SECTORS = 0x31;
constexpr int EXT_ROOT_CLUSTER = 0x35;

// The FAT32 flags word: bit 7 set, the copies are not mirrored and only
// the one in bits 0-3 is used.
constexpr uint16_t FAT_FLAGS_NO_MIRRORING = 0x0080;
constexpr uint16_t FAT_FLAGS_ACTIVE = 0x000F;

// The drives (bit 0 = A) that the extended record described: their
// sectors are reached with the 32-bit form of the absolute sector calls.
uint32_t long_form_drives = 0;

// Clearing matters as much as setting: a letter that now answers with the shorter record must go
// back to the 16-bit calls.
void set_long_forms(uint8_t drive, bool on) {
    uint32_t bit = 1u << drive;
    long_form_drives = on ? (long_form_drives | bit) : (long_form_drives & ~bit);
}

// The drive is reached with the 32-bit form of the absolute sector calls.
bool long_form(uint8_t drive) { return drive < 26 && (long_form_drives & (1u << drive)) != 0; }

// A 16-bit sector number cannot name a sector past 65,535: such a transfer
// fails without a call, so that no wrapped number reaches the system area.
bool old_form_reaches(FirstSector first, SectorCount count) {
    return count.number == 0 || first.number + static_cast<uint64_t>(count.number) - 1 <= 0xFFFF;
}

// One absolute sector call in the form that reaches the drive.
DosError transfer_in(uint8_t drive, FirstSector first, SectorCount count, std::span<uint8_t> into) {
    if (long_form(drive)) return dos_absolute_read_long(drive, first, count, into);
    if (!old_form_reaches(first, count)) return DosError::function;
    return dos_absolute_read(drive, first, count, into);
}

DosError transfer_out(uint8_t drive, FirstSector first, SectorCount count, std::span<const uint8_t> from) {
    if (long_form(drive)) return dos_absolute_write_long(drive, first, count, from);
    if (!old_form_reaches(first, count)) return DosError::function;
    return dos_absolute_write(drive, first, count, from);
}

}  // namespace

void drive_params_from_bytes(const uint8_t b[DRIVE_PARAMS_BYTES], DriveParams* p) {
    *p = DriveParams{};
    p->drive = b[0];
    p->unit = b[1];
    p->bytes_per_sector = get_le16(b + 2);
    p->cluster_mask = b[4];
    p->cluster_shift = b[5];
    p->first_fat_sector = get_le16(b + 6);
    p->fat_count = b[8];
    p->root_entries = get_le16(b + 9);
    p->first_data_sector = get_le16(b + 11);
    p->max_cluster = get_le16(b + 13);
    // One byte in this record, so at most 255 sectors per FAT; the extended record has 32 bits for
    // it.
    p->fat_sectors = b[15];
    p->first_root_sector = get_le16(b + 16);
    p->fat_bits = p->max_cluster >= FAT16_FROM_MAX_CLUSTER ? 16 : 12;
}

void drive_params_from_extended(const uint8_t b[EXTENDED_PARAMS_BYTES], DriveParams* p) {
    *p = DriveParams{};
    p->drive = b[EXT_DRIVE];
    p->unit = b[EXT_UNIT];
    p->bytes_per_sector = get_le16(b + EXT_BYTES_PER_SECTOR);
    p->cluster_mask = b[EXT_CLUSTER_MASK];
    p->cluster_shift = b[EXT_CLUSTER_SHIFT];
    p->first_fat_sector = get_le16(b + EXT_RESERVED_SECTORS);
    p->fat_count = b[EXT_FAT_COUNT];
    p->root_entries = get_le16(b + EXT_ROOT_ENTRIES);
    p->first_data_sector = get_le32(b + EXT_FIRST_DATA_SECTOR);
    p->max_cluster = get_le32(b + EXT_MAX_CLUSTER);
    p->fat_sectors = get_le32(b + EXT_FAT_SECTORS);
    p->first_root_sector = get_le16(b + EXT_FIRST_ROOT_SECTOR);
    p->extended = 1;
    p->fat_flags = get_le16(b + EXT_FAT_FLAGS);
    p->fsinfo_sector = get_le16(b + EXT_FSINFO_SECTOR);
    p->backup_boot_sector = get_le16(b + EXT_BACKUP_BOOT_SECTOR);
    uint32_t root_cluster = get_le32(b + EXT_ROOT_CLUSTER);
    // Either sign is enough: a cluster count in the FAT32 range, or an empty 16-bit FAT size
    // together with a root cluster. The second recognises a FAT32 volume with few clusters.
    bool fat32 =
        p->max_cluster >= FAT32_FROM_MAX_CLUSTER || (get_le16(b + EXT_FAT_SECTORS_16) == 0 && root_cluster != 0);
    if (fat32) {
        p->fat_bits = 32;
        p->root_cluster = root_cluster;
        p->first_root_sector = p->first_data_sector;  // no fixed root area
    } else {
        p->fat_bits = p->max_cluster >= FAT16_FROM_MAX_CLUSTER ? 16 : 12;
        p->fat_flags = 0;  // mirroring flags, FSInfo and the boot copy are FAT32's
        p->fsinfo_sector = NO_SECTOR;
        p->backup_boot_sector = NO_SECTOR;
    }
}

// Takes fat_bits at its word only for 32; otherwise the width is derived from max_cluster, so a
// stale 12 or 16 does no harm.
int fat_entry_bits(const DriveParams& params) {
    if (params.fat_bits == 32) return 32;
    return params.max_cluster >= FAT16_FROM_MAX_CLUSTER ? 16 : 12;
}

// The mask is the sectors per cluster less one: mask 7 with 512-byte sectors gives 8 * 512 = 4096
// bytes.
uint32_t cluster_size(const DriveParams& params) {
    return (static_cast<uint32_t>(params.cluster_mask) + 1) * params.bytes_per_sector;
}

// Flags 0x0081 give copy 1, but 0x0001 gives copy 0, since the low bits count only when mirroring
// is off.
uint16_t active_fat_copy(const DriveParams& params) {
    return (params.fat_flags & FAT_FLAGS_NO_MIRRORING) != 0 ? (params.fat_flags & FAT_FLAGS_ACTIVE) : 0;
}

int fat_copy_is_kept(const DriveParams& params, uint16_t copy) {
    if ((params.fat_flags & FAT_FLAGS_NO_MIRRORING) == 0) return 1;
    return copy == active_fat_copy(params) ? 1 : 0;
}

void get_drive_params(char letter, DriveParams* params) {
    if (letter < 'A' || letter > 'Z') {
        return;
    }
    uint8_t remembered = dos_current_drive();
    uint8_t wanted = static_cast<uint8_t>(letter - 'A');
    dos_select_drive(wanted);
    // DOS ignores a letter that names no drive; the block of the drive that
    // stayed current would describe another disk.
    if (dos_current_drive() == wanted) {
        uint8_t block[DRIVE_PARAMS_BYTES];
        uint8_t extended[EXTENDED_PARAMS_BYTES];
        if (dos_drive_params(0, block) == DosError::ok) {
            drive_params_from_bytes(block, params);
            set_long_forms(wanted, false);
        } else if (dos_extended_drive_params(0, extended) == DosError::ok) {
            drive_params_from_extended(extended, params);
            set_long_forms(wanted, true);
        }
    }
    dos_select_drive(remembered);
}

int layout_is_plausible(const DriveParams& params) {
    if (params.first_fat_sector == 0 || params.fat_count < 1 || params.fat_count > 9) return 0;
    if (fat_entry_bits(params) != 32) {
        // Strict comparisons: the FAT area and the root directory must each take up at least one
        // sector.
        return params.first_fat_sector < params.first_root_sector &&
               params.first_root_sector < params.first_data_sector;
    }
    // Widened so that the product cannot wrap. Two copies of 1000 sectors starting at sector 32
    // end at 2032, so data may begin at 2032 but not at 2031.
    uint64_t fat_end = params.first_fat_sector + static_cast<uint64_t>(params.fat_count) * params.fat_sectors;
    return params.fat_sectors != 0 && fat_end <= params.first_data_sector && params.root_cluster >= 2 &&
           params.root_cluster <= params.max_cluster;
}

void read_drive_layout(char letter, DriveParams* params) {
    // If no record is obtained this 0 survives, and layout_is_plausible rejects it.
    params->fat_count = 0;
    get_drive_params(letter, params);
    if (!layout_is_plausible(*params)) {
        stop_unreadable_drive(letter);
    }
}

DriveKind check_drive_kind(char letter) {
    uint8_t major = static_cast<uint8_t>(os_version & 0xFF);
    uint8_t minor = static_cast<uint8_t>(os_version >> 8);
    if (major < 3 || (major == 3 && minor < 10)) {
        return DriveKind::local;
    }
    uint16_t attributes = 0;
    if (dos_ioctl_remote(static_cast<uint8_t>(letter - 0x40), &attributes) != DosError::ok) {
        attributes = 0;
    }
    if ((attributes & IOCTL_REMOTE_BITS) != 0) {
        return DriveKind::network;
    }
    if ((attributes & IOCTL_SUBSTITUTED) != 0) {
        return DriveKind::substituted;
    }
    return DriveKind::local;
}

namespace {

// What a user of this host does about a directory drive the program refuses:
// the host directory behind the letter, and how to give the program an image.
void hint_image_drive(char letter, const char* example_arguments) {
    HostDrive host = host_drive(letter - 'A');
    if (host.kind != HostDriveKind::Directory || host.setting.empty()) return;
    std::string program = current_program()->program_text;
    program = program.substr(0, program.find('-'));
    std::string hint = std::string(1, letter) + ": is the host directory " + cp437_shown_host_text(host.setting) +
                       ".\r\n" + program + " works below the file system: give it a FAT image or device, as in\r\n" +
                       "  DOSDRIVE_A=disk.img " + program + " " + example_arguments + "\r\n";
    write_error_text(hint.c_str());
}

}  // namespace

void require_local_drive(char letter, const char* example_arguments) {
    DriveKind kind = check_drive_kind(letter);
    if (kind == DriveKind::local) {
        return;
    }
    put_text("This program won't work on a ");
    if (kind != DriveKind::network) stop_with("SUBSTed or ASSIGNed drive");
    put_line("network drive");
    hint_image_drive(letter, example_arguments);
    stop_failed();
}

int read_sectors(uint8_t drive, FirstSector first, SectorCount count, std::span<uint8_t> buffer) {
    uint16_t attempts = read_attempts == 0 ? 1 : read_attempts;
    for (uint16_t i = 0; i < attempts; i++) {
        if (transfer_in(drive, first, count, buffer) == DosError::ok) {
            return 0;
        }
    }
    return 1;
}

int write_sectors(uint8_t drive, FirstSector first, SectorCount count, std::span<const uint8_t> buffer) {
    return transfer_out(drive, first, count, buffer) == DosError::ok ? 0 : 1;
}

void reset_disks() { dos_disk_reset(); }
