// Writing a whole directory back after each restored file.
#pragma once

#include "utillib/fat.h"

// Writes back exactly the sectors read_directory read, in the same order,
// as write_directory does, but a subdirectory's consecutive clusters go to
// the disk in one absolute write each instead of one write per cluster:
// RX writes the whole directory after every file it gives back.  0, or 2 at
// the first failed write.
int write_directory_runs(const DriveParams& params, uint16_t start_cluster, const DirBuffer* dir);
