// Mounting an image drive: the volume found where the setting names it,
// then an exFAT drive for an exFAT volume and the FAT image drive for any
// other.
#include <utility>

#include "exfat/exfat_boot.h"
#include "exfat/exfat_drive.h"
#include "exfat/exfat_drive_class.h"
#include "fat/image_mount.h"

std::unique_ptr<Drive> open_volume_drive(const std::string& setting, const std::string& bad_sectors,
                                         std::string* reason) {
    ImageDevice device;
    VolumePlace place;
    if (!image_find_volume(setting, bad_sectors, &device, &place, reason)) {
        return nullptr;
    }
    std::vector<uint8_t> boot = image_first_bytes(device, place.base);
    if (!is_exfat_boot_sector(boot.data(), boot.size())) {
        return mount_fat_volume(&device, place, reason);
    }
    std::string prefix = place.what.empty() ? "" : place.what + " holds ";
    ExfatVolume volume;
    if (!exfat_read_boot(device, place.base, &volume.geometry, reason)) {
        *reason = prefix + *reason;
        return nullptr;  // the device closes with its owner
    }
    const ExfatGeometry& g = volume.geometry;
    device_set_volume(&device, place.base, g.bytes_per_sector, g.volume_sectors, place.limit);
    if (!device_claim(&device, reason)) {
        return nullptr;
    }
    volume.device = std::move(device);
    if (!volume_init(&volume, reason)) {
        *reason = prefix + *reason;
        return nullptr;
    }
    return std::make_unique<ExfatDrive>(std::move(volume));
}
