// Drive checks and absolute sector access: the layout record of a FAT
// drive and the test that it is plausible, the refusal of network and
// substituted drives, sector reads and writes below the file system, and
// the disk reset (which exit_after_reset, the way out of RX and KZ in
// utillib/frame.h, makes first).  The checks that refuse a drive stop the
// program in the suite's words; the sector services only report.
//
// A drive's layout comes from the drive parameter block DOS 3.30 keeps
// (function 1Fh, 18 bytes, 16-bit sector numbers).  A volume that record
// cannot describe (more than 65,535 sectors, or FAT32) is described by the
// extended drive parameter block of later DOS versions (7302h), whose
// sector and cluster numbers are 32 bits wide.  The sector services use the
// form of the absolute sector calls that reaches the drive: the DOS 3.30
// one for a drive the 18-byte record described, the packet form with 32-bit
// sector numbers for a drive the extended record described.
#pragma once

#include <cstdint>
#include <span>

#include "platform/dos.h"

// A drive's layout.  Its first fields are those of the 18-byte drive
// parameter block (offsets 0-17, in that order), widened to 32 bits where
// the extended record has 32-bit fields; the fields after them come from
// the extended record alone and are 0 for a DOS 3.30 record.
struct DriveParams {
    uint8_t drive;  // 0 = A
    uint8_t unit;   // unit within its device driver (not used)
    uint16_t bytes_per_sector;
    uint8_t cluster_mask;       // sectors per cluster - 1
    uint8_t cluster_shift;      // log2 of the sectors per cluster (not used)
    uint16_t first_fat_sector;  // reserved sectors: the first sector of FAT copy 0
    uint8_t fat_count;
    uint16_t root_entries;       // not used
    uint32_t first_data_sector;  // the first sector of cluster 2
    uint32_t max_cluster;        // the highest cluster number: data clusters + 1
    uint32_t fat_sectors;        // sectors of one FAT copy
    uint32_t first_root_sector;  // FAT32: first_data_sector (the root is a cluster chain)

    uint8_t fat_bits;             // 12, 16 or 32; 0: by max_cluster, as fat_entry_bits says
    uint8_t extended;             // 1: described by the extended record (32-bit sector numbers)
    uint16_t fat_flags;           // FAT32: bit 7 set, only the active FAT (bits 0-3) is kept
    uint16_t fsinfo_sector;       // FAT32: the FSInfo sector; 0 or FFFFh none
    uint16_t backup_boot_sector;  // FAT32: the copy of the boot record; 0 or FFFFh none
    uint32_t root_cluster;        // FAT32: the first cluster of the root directory; else 0
};

// The record from the 18 bytes of a DOS 3.30 drive parameter block
// (fat_bits by the highest cluster number, the extended fields 0).
constexpr int DRIVE_PARAMS_BYTES = 18;
void drive_params_from_bytes(const uint8_t bytes[DRIVE_PARAMS_BYTES], DriveParams* params);

// The 61 bytes of an extended drive parameter block (7302h), and the
// record from them: the 32-bit fields where there are any, FAT32 when the
// highest cluster number is that of a FAT32 volume or the block gives a
// root cluster and no 16-bit FAT size; `extended` set.
constexpr int EXTENDED_PARAMS_BYTES = 61;
void drive_params_from_extended(const uint8_t bytes[EXTENDED_PARAMS_BYTES], DriveParams* params);

// Entries are 16 bits wide from this highest cluster number on, 32 bits
// from the one of a volume of 65,525 clusters.
constexpr uint32_t FAT16_FROM_MAX_CLUSTER = 0x0FF0;
constexpr uint32_t FAT32_FROM_MAX_CLUSTER = 65526;

// 12, 16 or 32: fat_bits when the record gives it, else 16 from a highest
// cluster number of 4080 on and 12 below.
int fat_entry_bits(const DriveParams& params);

// Bytes of one cluster.
uint32_t cluster_size(const DriveParams& params);

// 1 when FAT copy `copy` is kept up to date: every copy, unless the drive
// says that only its active FAT is.  The copy that is read is the active one.
int fat_copy_is_kept(const DriveParams& params, uint16_t copy);
uint16_t active_fat_copy(const DriveParams& params);

// A sector number field of the extended record that names no sector.
constexpr uint16_t NO_SECTOR = 0xFFFF;

// Attempts of read_sectors (1 in RX and KZ).
extern uint16_t read_attempts;

// Copies the drive parameter block of the drive (upper-case letter) into
// `params`, the extended one when DOS cannot give the 18-byte block; the
// default drive is the same afterwards.  A drive that DOS cannot describe
// leaves `params` as it was.  The drive's sector services use the form of
// the block that described it.
void get_drive_params(char letter, DriveParams* params);

// 1 when the layout's areas lie in order after the boot record (the FAT
// copies from a first_fat_sector above 0, then the root directory, then the
// data; on FAT32 the copies end where the data begins and the root cluster
// is a data cluster) and it has 1 to 9 FAT copies; else 0.  A drive that
// DOS cannot describe keeps a caller's sentinel fat_count of 0 and so fails.
int layout_is_plausible(const DriveParams& params);

// The drive's layout into `params`, fat_count preset to 0; a layout that is
// not plausible stops the program with "Unable to read from drive " and the
// letter (exit_code 1).
void read_drive_layout(char letter, DriveParams* params);

// What check_drive_kind finds a drive to be.
enum class DriveKind : uint8_t {
    local = 0,        // a drive the utilities may work on (or a DOS before 3.10)
    network = 1,      // a network drive
    substituted = 2,  // a substituted or assigned drive
};
DriveKind check_drive_kind(char letter);

// Stops the program unless check_drive_kind gives local: "This program won't
// work on a " and "network drive" or "SUBSTed or ASSIGNed drive", a line
// end, exit_code 1 (RX and KZ, which work below the file system).  On a
// directory drive of this host standard error then names the host
// directory and shows the program run on an image drive A: with
// `example_arguments` ("'A:\*.*'").
void require_local_drive(char letter, const char* example_arguments);

// Absolute sector read (interrupt 25h) with up to read_attempts attempts,
// and write (26h) with one: drive 0 = A, `count` sectors from logical
// sector `first`, in the order and types of the DOS calls
// (read_sectors(drive, FirstSector{first}, SectorCount{count}, buffer)).
// 0 done, 1 failed.  On a drive the DOS 3.30 record described, sectors past
// 65,535 fail without a call.  The buffer is a span of at least `count`
// sectors; the DOS layer refuses a shorter one, so that it fails too.
[[nodiscard]] int read_sectors(uint8_t drive, FirstSector first, SectorCount count, std::span<uint8_t> buffer);
[[nodiscard]] int write_sectors(uint8_t drive, FirstSector first, SectorCount count, std::span<const uint8_t> buffer);

// DOS 0Dh: writes out and forgets the disk buffers.
void reset_disks();
