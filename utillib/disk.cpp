// Drive checks and absolute sector access.
#include "utillib/disk.h"

#include "platform/dos.h"
#include "platform/little_endian.h"
#include "utillib/console.h"
#include "utillib/frame.h"

uint16_t read_attempts = 1;

namespace {

// Bits of the device attribute word that IOCTL 4409h gives for a drive.
constexpr uint16_t IOCTL_REMOTE_BITS = 0x1200;  // bit 12 remote, and bit 9
constexpr uint16_t IOCTL_SUBSTITUTED = 0x8000;

}  // namespace

void drive_params_from_bytes(const uint8_t b[DRIVE_PARAMS_BYTES], DriveParams* p) {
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
    p->fat_sectors = b[15];
    p->first_root_sector = get_le16(b + 16);
}

void drive_params_to_bytes(const DriveParams& p, uint8_t b[DRIVE_PARAMS_BYTES]) {
    b[0] = p.drive;
    b[1] = p.unit;
    put_le16(b + 2, p.bytes_per_sector);
    b[4] = p.cluster_mask;
    b[5] = p.cluster_shift;
    put_le16(b + 6, p.first_fat_sector);
    b[8] = p.fat_count;
    put_le16(b + 9, p.root_entries);
    put_le16(b + 11, p.first_data_sector);
    put_le16(b + 13, p.max_cluster);
    b[15] = p.fat_sectors;
    put_le16(b + 16, p.first_root_sector);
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
        if (dos_drive_params(0, block) == 0) {
            drive_params_from_bytes(block, params);
        }
    }
    dos_select_drive(remembered);
}

int layout_is_plausible(const DriveParams& params) {
    return params.first_fat_sector != 0 && params.first_fat_sector < params.first_root_sector &&
           params.first_root_sector < params.first_data_sector && params.fat_count >= 1 && params.fat_count <= 9;
}

void read_drive_layout(char letter, DriveParams* params) {
    params->fat_count = 0;
    get_drive_params(letter, params);
    if (!layout_is_plausible(*params)) {
        stop_unreadable_drive(letter);
    }
}

uint16_t check_drive_kind(char letter) {
    uint8_t major = static_cast<uint8_t>(os_version & 0xFF);
    uint8_t minor = static_cast<uint8_t>(os_version >> 8);
    if (major < 3 || (major == 3 && minor < 10)) {
        return 0;
    }
    uint16_t attributes = 0;
    if (dos_ioctl_remote(static_cast<uint8_t>(letter - 0x40), &attributes) != 0) {
        attributes = 0;
    }
    if ((attributes & IOCTL_REMOTE_BITS) != 0) {
        return 1;
    }
    if ((attributes & IOCTL_SUBSTITUTED) != 0) {
        return 2;
    }
    return 0;
}

void require_local_drive(char letter) {
    uint16_t kind = check_drive_kind(letter);
    if (kind == 0) {
        return;
    }
    put_text("This program won't work on a ");
    stop_with(kind == 1 ? "network drive" : "SUBSTed or ASSIGNed drive");
}

int read_sectors(uint8_t drive, uint16_t count, uint16_t first, void* buffer) {
    uint16_t attempts = read_attempts == 0 ? 1 : read_attempts;
    for (uint16_t i = 0; i < attempts; i++) {
        if (dos_absolute_read(drive, count, first, buffer) == 0) {
            return 0;
        }
    }
    return 1;
}

int write_sectors(uint8_t drive, uint16_t count, uint16_t first, const void* buffer) {
    return dos_absolute_write(drive, count, first, buffer) == 0 ? 0 : 1;
}

void reset_disks() { dos_disk_reset(); }
