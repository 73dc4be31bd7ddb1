// Directory drives: a host directory shown as a DOS drive.
//
// Host entries get 8.3 names (upper case, or an alias for a name DOS cannot
// hold); only regular files and directories of the root's file system are
// seen; every path is resolved one component at a time from the root, each
// directory opened with O_NOFOLLOW or taken from those the drive keeps open
// once it is found still in its place, so nothing leads out of the drive.
// Files opened for writing carry an exclusive lock for as long as they are
// open.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "drives/drive.h"

// The largest size a file of a directory drive may have and still be worked
// on: a file of this size or more is listed as FFFFFFFFh and cannot be opened.
constexpr uint64_t DIR_DRIVE_SIZE_LIMIT = 4294901760ull;  // 4 GiB less 64 KB

// Opens the host directory `host_path` as a drive.  On failure gives
// nullptr and the reason for the standard-error line.
std::unique_ptr<Drive> open_dir_drive(const std::string& host_path, std::string* reason);

// Host files that no directory drive may open, by device and inode: the
// images mounted as drives in this run.
void dir_drive_refuse_file(uint64_t device, uint64_t inode);
void dir_drive_clear_refused();

// The host name behind a canonical path's last component on `drive` (the
// entry "LO5850~1.DOC" is "Loewe notes.doc"): 0, 2 or 3 as a search would
// give, or 1 when `drive` is no directory drive (its names are its own).
[[nodiscard]] DosError dir_drive_host_name(Drive* drive, const std::string& path, std::string* host);
