// Image drives: a FAT12 or FAT16 volume in a host file or block device.
#pragma once

#include <memory>
#include <string>

#include "drives/drive.h"

// Opens the volume named by a DOSDRIVE_x setting (`PATH` or `PATH#N`), with
// the bad-sector list of DOSDRIVE_x_BAD (may be empty).  On failure gives
// nullptr and the reason for the standard-error line.
std::unique_ptr<Drive> open_image_drive(const std::string& setting, const std::string& bad_sectors,
                                        std::string* reason);
