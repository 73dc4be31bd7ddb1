/*
 * Turns sector numbers into byte offsets for the device and device results into DOS error words;
 * both transfers check the buffer before they touch the device.
 */
#include "fat/absolute_sectors.h"

DosError sector_error(DeviceResult r) {
    switch (r) {
        case DeviceResult::ok:
            return DosError::ok;
        case DeviceResult::write_protected:
            return SECTOR_WRITE_PROTECTED;
        case DeviceResult::bad_sector:
            return SECTOR_NOT_FOUND;
        // Leaves the switch for the general failure below.
        case DeviceResult::io_error:
            break;
    }
    return SECTOR_GENERAL_FAILURE;
}

bool sectors_fit(uint32_t bytes_per_sector, uint32_t count, size_t buffer_bytes) {
    // Multiplied in 64 bits: 8,388,608 sectors of 512 bytes make 2^32, which would wrap to 0 in 32
    // bits and seem to fit an empty buffer.
    return static_cast<uint64_t>(count) * bytes_per_sector <= buffer_bytes;
}

DosError sectors_read(const ImageDevice& device, uint32_t bytes_per_sector, uint32_t first, uint32_t count,
                      std::span<uint8_t> buffer) {
    if (!sectors_fit(bytes_per_sector, count, buffer.size())) return SECTOR_BUFFER_SHORT;
    // Widened so that offsets of 4 GiB and more survive the multiplication.
    uint64_t bps = bytes_per_sector;
    uint64_t moved = 0;
    return sector_error(device_read(device, first * bps, buffer.data(), count * bps, &moved));
}

DosError sectors_write(ImageDevice& device, uint32_t bytes_per_sector, uint32_t first, uint32_t count,
                       std::span<const uint8_t> buffer) {
    if (!sectors_fit(bytes_per_sector, count, buffer.size())) return SECTOR_BUFFER_SHORT;
    uint64_t bps = bytes_per_sector;
    uint64_t moved = 0;
    return sector_error(device_write(device, first * bps, buffer.data(), count * bps, &moved));
}
