// The disk wiper on an exFAT volume.  The scopes are those of a FAT drive:
// the erased data space is every cluster the allocation bitmap marks free;
// the entire disk is every cluster, then every sector outside the cluster
// heap but the boot region (sectors 0-23, main and backup, never written):
// the FAT, the sectors around it and those after the heap.  A plain wipe
// of the entire disk then leaves an empty, usable volume: a FAT with the
// chains of the bitmap, the up-case table and the root directory's first
// cluster, a bitmap that marks only those, the up-case table written back,
// and a root directory that holds only the volume's own entries (bitmap,
// up-case table, label and GUID as they were).  A government wipe leaves
// the value everywhere, as on FAT.  Clusters go from the highest number
// down, in calls of up to a megabyte; the progress display, the headings
// and the messages are those of the FAT passes.
#pragma once

#include <cstdint>

#include "engine.h"

// 0 when the drive holds no exFAT volume; 1 when it does and is opened for
// the passes (the layout of the settings filled for the messages).  An exFAT
// volume whose boot region gives no usable layout stops the program with
// "Unable to read from drive " and the letter; one whose root directory,
// bitmap or up-case table cannot be read is opened all the same, and then
// /E stops with "Error reading FAT" and the entire disk is wiped without
// the empty volume made afterwards.
[[nodiscard]] int exfat_wipe_open(DiskWipeSettings& settings, char letter);
// 1 once exfat_wipe_open has opened a volume.
int exfat_wipe_active();
// After the answer: the buffer of the passes; with /E the bitmap read once
// through ("Error reading FAT" when it cannot be).
void exfat_wipe_prepare(DiskWipeSettings& settings);

// One write pass, and one read-back, of `value` over the scope.
void exfat_write_pass(const DiskWipeSettings& settings, uint8_t value);
void exfat_verify_pass(const DiskWipeSettings& settings, uint8_t value);
