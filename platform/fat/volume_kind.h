// What a volume that is no FAT volume holds, told by the signatures other
// file systems leave at fixed places, so that the refusal of a drive can
// name it.  It only reads, and knows nothing of those file systems beyond
// their signatures.
#pragma once

#include <cstdint>
#include <string>

#include "fat/image_device.h"

// "an NTFS volume", "an ext4 file system", ... for the volume at byte
// `base` of the host file, or "" when none is recognised.
std::string foreign_volume(const ImageDevice& device, uint64_t base);
