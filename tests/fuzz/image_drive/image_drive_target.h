// One fuzz input for the image drives: the bytes are a disk image, which is
// mounted and walked (every directory searched, every file read), then
// written to (a file created, grown, cut, renamed and deleted) and read
// below the file system.  Nothing may crash, hang or reach outside the image.
#pragma once

#include <cstddef>
#include <cstdint>

void image_drive_fuzz_one(const uint8_t* data, size_t size);
