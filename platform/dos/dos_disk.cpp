// Drive-level DOS services: free space, drive parameters, IOCTL, disk
// reset and the absolute sector calls.
#include <cstring>

#include "dos/dos_internal.h"
#include "drives/drive_table.h"
#include "platform/dos.h"

namespace {

// The error word of an absolute sector call on a letter with no drive:
// BIOS status 02h in the high byte, DOS error 01h (unknown unit) in the low.
constexpr uint16_t SECTOR_UNKNOWN_UNIT = 0x0201;

}  // namespace

uint16_t dos_free_space(uint8_t drive, uint16_t* sectors_per_cluster, uint16_t* free_clusters,
                        uint16_t* bytes_per_sector, uint16_t* total_clusters)
{
    dos_enter();
    Drive* d = drive_by_number(drive, nullptr);
    if (!d)
        return 0xFFFF;
    d->free_space(sectors_per_cluster, free_clusters, bytes_per_sector, total_clusters);
    return 0;
}

uint16_t dos_drive_params(uint8_t drive, uint8_t out[18])
{
    dos_enter();
    int index = 0;
    Drive* d = drive_by_number(drive, &index);
    if (!d)
        return 0xFF;  // the caller's record stays as it was
    d->drive_params(static_cast<uint8_t>(index), out);
    return 0;
}

uint16_t dos_ioctl_remote(uint8_t drive, uint16_t* attributes)
{
    dos_enter();
    Drive* d = drive_by_number(drive, nullptr);
    if (!d)
        return DOS_ERR_BAD_DRIVE;
    *attributes = d->ioctl_attributes();
    return 0;
}

void dos_disk_reset()
{
    dos_enter();
    drive_table_flush_all();
}

uint16_t dos_absolute_read(uint8_t drive, uint16_t count, uint16_t first, void* buffer)
{
    dos_enter();
    Drive* d = drive < 26 ? drive_at(drive) : nullptr;
    if (!d)
        return SECTOR_UNKNOWN_UNIT;
    return d->read_sectors(first, count, buffer);
}

uint16_t dos_absolute_write(uint8_t drive, uint16_t count, uint16_t first, const void* buffer)
{
    dos_enter();
    Drive* d = drive < 26 ? drive_at(drive) : nullptr;
    if (!d)
        return SECTOR_UNKNOWN_UNIT;
    return d->write_sectors(first, count, buffer);
}
