// Image drives: a FAT12, FAT16 or FAT32 volume in a host file or block
// device, the whole of it or one partition.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "drives/drive.h"

// A DOSDRIVE_x setting of an image: the host path, and the partition it
// names.  "PATH#N" (digits after the last '#', a path before it) names
// partition N of PATH; a file whose own name ends so is taken whole when
// what comes before the '#' is no file or device ("#1", "dir/#2").
// Anything else is a path alone.
struct ImageSetting {
    std::string path;
    bool partitioned = false;
    std::string number;  // the digits after '#'
};
ImageSetting split_image_setting(const std::string& setting);

// Opens the volume named by a DOSDRIVE_x setting (`PATH` or `PATH#N`), with
// the bad-sector list of DOSDRIVE_x_BAD (may be empty).  On failure gives
// nullptr and the reason for the standard-error line.
std::unique_ptr<Drive> open_image_drive(const std::string& setting, const std::string& bad_sectors,
                                        std::string* reason);
