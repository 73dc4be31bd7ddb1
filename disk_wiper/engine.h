// The disk wipe engine: passes that overwrite a FAT drive below the file
// system with absolute sector writes, over one of two scopes:
//   the erased data space (/E)  every data cluster whose FAT entry is 0;
//   the entire disk             every data cluster, then the system area:
//                               sectors first_data_sector - 1 down to 1
//                               (reserved sectors, FAT copies, root directory).
// Clusters are visited from the highest number down to 2.  Sector 0, the
// boot record, is never written, nor on FAT32 the copy of the boot record.
// A pass reports each cluster or sector that fails, sets exit_code to 1 and
// goes on.  Cluster numbers are 32-bit (FAT32 volumes have up to 268 million).
//
// On a drive the DOS 3.30 record describes, every cluster and every system
// sector is one sector call.  On the larger volumes, clusters that follow
// each other on the disk (and system sectors likewise) go in one call of
// up to WIPE_RUN_BYTES; a run whose call fails is done again cluster by
// cluster (sector by sector), so that each one that fails is reported as
// alone.  The progress display and every message are the same either way.
#pragma once

#include <cstdint>
#include <span>

#include "utillib/disk.h"

// The disk wiper's settings for one run, filled by the run before the first pass.
struct DiskWipeSettings {
    uint32_t cluster_bytes;    // (cluster_mask + 1) * bytes_per_sector
    uint8_t erased_only;       // /E: the scope is the free clusters only
    char drive_letter;         // upper case; the sector services' drive number is letter - 'A'
    uint8_t* cluster_buffer;   // cluster_bytes bytes
    DriveParams drive_layout;  // the drive's layout
    uint8_t log;               // /LOG: no progress display
    uint8_t government;        // government mode of the wipe plan
    uint8_t* run_buffer;       // run_clusters clusters (the cluster buffer itself when 1)
    uint32_t run_clusters;     // clusters one call may move: 1, or WIPE_RUN_BYTES of them
};

// What one call may move on a large volume.
constexpr uint32_t WIPE_RUN_BYTES = 1 << 20;

// The run (kz_main) makes the one record of a run and passes it by reference
// to every pass; DiskWipeSettings{} is the empty one (no buffer, no drive).

// One write pass of `value` over the scope.  With /E and no free cluster it
// writes "No erased data space on this disk" and ends the program with the
// exit code unchanged.  On the entire disk it then writes the system area:
// in plain mode with zeros behind the kept FAT header (on FAT32 also the
// root directory's cluster emptied and the FSInfo sector renewed), in
// government mode with `value`.
void write_disk_pass(const DiskWipeSettings& settings, uint8_t value);

// Reads the scope back and compares every byte with `value`.
void verify_disk_pass(const DiskWipeSettings& settings, uint8_t value);

// One government repetition with its headings: 1's, 0's, the wipe value,
// then the read-back of the wipe value.
void government_disk_sequence(const DiskWipeSettings& settings, uint8_t wipe_value);

// 0 when the first `count` bytes of the cluster buffer all hold `value`;
// otherwise reports the first difference (cluster 0: the system area) with
// ": Verify Error", sets exit_code to 1 and gives 1.
int compare_with_value(const DiskWipeSettings& settings, uint8_t value, uint32_t count, uint32_t cluster);

// Carriage return, 11 blanks, carriage return: blanks the progress line.
void clear_progress();

// ---- Inside the engine ----

// The system area part of a write pass and of a verify pass on the entire
// disk (system_area.cpp).
void write_system_area(const DiskWipeSettings& settings, uint8_t value);
void verify_system_area(const DiskWipeSettings& settings, uint8_t value);

// Numbers as the messages write them; the line of a cluster that failed
// (engine.cpp).
void put_number(uint32_t value);
void report_cluster_error(const DiskWipeSettings& settings, uint32_t cluster, const char* operation);
// One cluster from or to the cluster buffer: 0, or 1 when it failed.
[[nodiscard]] int write_cluster(const DiskWipeSettings& settings, uint32_t cluster);
[[nodiscard]] int read_cluster(const DiskWipeSettings& settings, uint32_t cluster);
// The clusters or sectors one call may move (at least 1).
uint32_t run_limit(const DiskWipeSettings& settings);
// The cluster buffer (cluster_bytes) and the run buffer (run_limit
// clusters), as the sector services take them; empty when not set up.
std::span<uint8_t> cluster_bytes_of(const DiskWipeSettings& settings);
std::span<uint8_t> run_bytes_of(const DiskWipeSettings& settings);
// The first difference from `value` among `count` bytes, reported as
// compare_with_value does: 0 none, 1 one.
int compare_bytes(const DiskWipeSettings& settings, const uint8_t* bytes, uint8_t value, uint32_t count,
                  uint32_t cluster);
