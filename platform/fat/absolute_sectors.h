// The absolute sector services (interrupts 25h and 26h) of a drive over an
// image device, as the FAT and exFAT image drives give them: whole sectors
// of the volume moved from and to the device, and the error words a failure
// is told by.
//
// It knows no file system: what a drive must note or forget around a write
// (a volume marked in use, cached sectors dropped) is the drive's own.
#pragma once

#include <cstdint>

#include "platform/dos.h"

#include "fat/image_device.h"

// Error words: the BIOS status in the high byte and the DOS error in the low
// byte, as interrupts 25h and 26h give them.
constexpr DosError SECTOR_NOT_FOUND = DosError{0x0408};
constexpr DosError SECTOR_WRITE_PROTECTED = DosError{0x0300};
constexpr DosError SECTOR_GENERAL_FAILURE = DosError{0x200C};

// The error word of a device result: 0 for ok.
DosError sector_error(DeviceResult r);

// Moves `count` sectors of `bytes_per_sector` bytes from sector `first` of
// the device on: 0, or the error word.
[[nodiscard]] DosError sectors_read(const ImageDevice& device, uint32_t bytes_per_sector, uint32_t first,
                                    uint32_t count, void* buffer);
[[nodiscard]] DosError sectors_write(ImageDevice& device, uint32_t bytes_per_sector, uint32_t first, uint32_t count,
                                     const void* buffer);
