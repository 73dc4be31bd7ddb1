#include "fat/absolute_sectors.h"

DosError sector_error(DeviceResult r) {
    switch (r) {
        case DeviceResult::ok:
            return DosError::ok;
        case DeviceResult::write_protected:
            return SECTOR_WRITE_PROTECTED;
        case DeviceResult::bad_sector:
            return SECTOR_NOT_FOUND;
        case DeviceResult::io_error:
            break;
    }
    return SECTOR_GENERAL_FAILURE;
}

DosError sectors_read(const ImageDevice& device, uint32_t bytes_per_sector, uint32_t first, uint32_t count,
                      void* buffer) {
    uint64_t bps = bytes_per_sector;
    uint64_t moved = 0;
    return sector_error(device_read(device, first * bps, buffer, count * bps, &moved));
}

DosError sectors_write(ImageDevice& device, uint32_t bytes_per_sector, uint32_t first, uint32_t count,
                       const void* buffer) {
    uint64_t bps = bytes_per_sector;
    uint64_t moved = 0;
    return sector_error(device_write(device, first * bps, buffer, count * bps, &moved));
}
