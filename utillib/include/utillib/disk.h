// Drive checks and absolute sector access: the layout record of a FAT
// drive and the test that it is plausible, the refusal of network and
// substituted drives, sector reads and writes below the file system, and
// the disk reset (which exit_after_reset, the way out of RX and KZ in
// utillib/frame.h, makes first).  The checks that refuse a drive stop the
// program in the suite's words; the sector services only report.
#pragma once

#include <cstdint>

// The first 18 bytes of the drive parameter block that DOS keeps for a
// drive (offsets 0-17 in the order of the fields), read field by field.  It
// is a plain record, so that its fields can be used like any others.
struct DriveParams {
    uint8_t drive;  // 0 = A
    uint8_t unit;   // unit within its device driver (not used)
    uint16_t bytes_per_sector;
    uint8_t cluster_mask;       // sectors per cluster - 1
    uint8_t cluster_shift;      // log2 of the sectors per cluster (not used)
    uint16_t first_fat_sector;  // reserved sectors: the first sector of FAT copy 0
    uint8_t fat_count;
    uint16_t root_entries;       // not used
    uint16_t first_data_sector;  // the first sector of cluster 2
    uint16_t max_cluster;        // the highest cluster number: data clusters + 1
    uint8_t fat_sectors;         // sectors of one FAT copy
    uint16_t first_root_sector;
};

// The 18 bytes of a drive parameter block, and the record from them.
constexpr int DRIVE_PARAMS_BYTES = 18;
void drive_params_from_bytes(const uint8_t bytes[DRIVE_PARAMS_BYTES], DriveParams* params);
void drive_params_to_bytes(const DriveParams& params, uint8_t bytes[DRIVE_PARAMS_BYTES]);

// Attempts of read_sectors (1 in RX and KZ).
extern uint16_t read_attempts;

// Copies the drive parameter block of the drive (upper-case letter) into
// `params`; the default drive is the same afterwards.  A drive that DOS
// cannot describe leaves `params` as it was.
void get_drive_params(char letter, DriveParams* params);

// 1 when the layout's areas lie in order after the boot record (the FAT
// copies from a first_fat_sector above 0, then the root directory, then the
// data) and it has 1 to 9 FAT copies; else 0.  A drive that DOS cannot
// describe keeps a caller's sentinel fat_count of 0 and so fails it.
int layout_is_plausible(const DriveParams& params);

// The drive's layout into `params`, fat_count preset to 0; a layout that is
// not plausible stops the program with "Unable to read from drive " and the
// letter (exit_code 1).
void read_drive_layout(char letter, DriveParams* params);

// 0 a drive the utilities may work on (or a DOS before 3.10), 1 a network
// drive, 2 a substituted or assigned drive.
uint16_t check_drive_kind(char letter);

// Stops the program unless check_drive_kind gives 0: "This program won't
// work on a " and "network drive" or "SUBSTed or ASSIGNed drive", a line
// end, exit_code 1 (RX and KZ, which work below the file system).
void require_local_drive(char letter);

// Absolute sector read (interrupt 25h) with up to read_attempts attempts,
// and write (26h) with one: drive 0 = A, `count` sectors from logical
// sector `first`.  0 done, 1 failed.
int read_sectors(uint8_t drive, uint16_t count, uint16_t first, void* buffer);
int write_sectors(uint8_t drive, uint16_t count, uint16_t first, const void* buffer);

// DOS 0Dh: writes out and forgets the disk buffers.
void reset_disks();
