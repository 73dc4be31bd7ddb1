// The absolute sector services (interrupts 25h and 26h) of a drive over an
// image device, as the FAT and exFAT image drives give them: whole sectors
// of the volume moved from and to the device, and the error words a failure
// is told by.
//
// It knows no file system: what a drive must note or forget around a write
// (a volume marked in use, cached sectors dropped) is the drive's own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/dos.h"

#include "fat/image_device.h"

// Error words: the BIOS status in the high byte and the DOS error in the low
// byte, as interrupts 25h and 26h give them.
constexpr DosError SECTOR_NOT_FOUND = DosError{0x0408};
constexpr DosError SECTOR_WRITE_PROTECTED = DosError{0x0300};
constexpr DosError SECTOR_GENERAL_FAILURE = DosError{0x200C};

// The error word of a device result: 0 for ok.
DosError sector_error(DeviceResult r);

// The error word of a buffer too short for the sectors asked for: that of a
// sector past the volume's end, which a request out of bounds gives.
constexpr DosError SECTOR_BUFFER_SHORT = SECTOR_NOT_FOUND;

// True when a buffer of `buffer_bytes` holds `count` sectors of
// `bytes_per_sector` bytes.
bool sectors_fit(uint32_t bytes_per_sector, uint32_t count, size_t buffer_bytes);

// Moves `count` sectors of `bytes_per_sector` bytes from sector `first` of
// the device on: 0, or the error word.  A buffer that does not hold them is
// refused (SECTOR_BUFFER_SHORT) and nothing is moved.
[[nodiscard]] DosError sectors_read(const ImageDevice& device, uint32_t bytes_per_sector, uint32_t first,
                                    uint32_t count, std::span<uint8_t> buffer);
[[nodiscard]] DosError sectors_write(ImageDevice& device, uint32_t bytes_per_sector, uint32_t first, uint32_t count,
                                     std::span<const uint8_t> buffer);
