// Drive checks and absolute sector access.
#include "utillib/disk.h"

#include <cstring>

#include "platform/dos.h"
#include "utillib/frame.h"

uint16_t read_attempts = 1;

void get_drive_params(char letter, DriveParams* params)
{
    if (letter < 'A' || letter > 'Z') {
        return;
    }
    uint8_t remembered = dos_current_drive();
    uint8_t wanted = static_cast<uint8_t>(letter - 'A');
    dos_select_drive(wanted);
    // DOS ignores a letter that names no drive; the block of the drive that
    // stayed current would describe another disk.
    if (dos_current_drive() == wanted) {
        uint8_t block[18];
        if (dos_drive_params(0, block) == 0) {
            memcpy(params, block, sizeof block);
        }
    }
    dos_select_drive(remembered);
}

uint16_t check_drive_kind(char letter)
{
    uint8_t major = static_cast<uint8_t>(os_version & 0xFF);
    uint8_t minor = static_cast<uint8_t>(os_version >> 8);
    if (major < 3 || (major == 3 && minor < 10)) {
        return 0;
    }
    uint16_t attributes = 0;
    if (dos_ioctl_remote(static_cast<uint8_t>(letter - 0x40), &attributes) != 0) {
        attributes = 0;
    }
    if ((attributes & 0x1200) != 0) {
        return 1;
    }
    if ((attributes & 0x8000) != 0) {
        return 2;
    }
    return 0;
}

int read_sectors(uint8_t drive, uint16_t count, uint16_t first, void* buffer)
{
    uint16_t attempts = read_attempts == 0 ? 1 : read_attempts;
    for (uint16_t i = 0; i < attempts; i++) {
        if (dos_absolute_read(drive, count, first, buffer) == 0) {
            return 0;
        }
    }
    return 1;
}

int write_sectors(uint8_t drive, uint16_t count, uint16_t first, const void* buffer)
{
    return dos_absolute_write(drive, count, first, buffer) == 0 ? 0 : 1;
}

void reset_disks()
{
    dos_disk_reset();
}

void exit_after_reset()
{
    reset_disks();
    exit_program();
}
