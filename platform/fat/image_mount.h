// Finding an image drive's volume: the host file or device of a DOSDRIVE_x
// setting opened and locked, and where in it the volume lies (the whole of
// it, partition N, or the first partition that holds a FAT or exFAT
// volume).  The FAT drive mounts what it finds with mount_fat_volume; the
// exFAT drive (exfat/) uses the same two steps.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "drives/drive.h"
#include "fat/image_device.h"

// Where the volume lies, in bytes of the host file: `limit` 0 for the
// whole of it.  `what` names it in reasons ("partition 2"), empty for the
// whole image.
struct VolumePlace {
    uint64_t base = 0;
    uint64_t limit = 0;
    std::string what;
};

// Opens the host path of a setting (`PATH` or `PATH#N`) with the bad-sector
// list of DOSDRIVE_x_BAD, and finds the volume.  On failure the device is
// closed and the reason given.
[[nodiscard]] bool image_find_volume(const std::string& setting, const std::string& bad_sectors, ImageDevice* device,
                                     VolumePlace* place, std::string* reason);

// The first bytes of the host at `offset`, up to the largest sector size
// (fewer where the host ends).
std::vector<uint8_t> image_first_bytes(const ImageDevice& device, uint64_t offset);

// True when `boot` (a volume's first sector) names the exFAT file system.
bool is_exfat_boot_sector(const uint8_t* boot, size_t length);

// Mounts the FAT volume found at `place`: the drive, or nullptr with the
// reason (the device then closed).
[[nodiscard]] std::unique_ptr<Drive> mount_fat_volume(ImageDevice* device, const VolumePlace& place,
                                                      std::string* reason);
