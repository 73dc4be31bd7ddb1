// Image drives of every kind the platform serves: an exFAT volume in a host
// file or block device (the whole of it or one partition) as a DOS drive,
// and any other volume handed to the FAT image drive.  What host start-up
// calls in place of open_image_drive.
#pragma once

#include <memory>
#include <string>

#include "drives/drive.h"

// Opens the volume named by a DOSDRIVE_x setting (`PATH` or `PATH#N`), with
// the bad-sector list of DOSDRIVE_x_BAD (may be empty): an exFAT drive when
// the volume is exFAT, else a FAT image drive.  On failure gives nullptr and
// the reason for the standard-error line.
[[nodiscard]] std::unique_ptr<Drive> open_volume_drive(const std::string& setting, const std::string& bad_sectors,
                                                       std::string* reason);
