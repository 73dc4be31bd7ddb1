// Image drive: the drive as a whole (layout, free space, absolute sectors,
// disk reset).
#include "fat/image_drive.h"

#include "fat/absolute_sectors.h"
#include "fat/image_drive_class.h"
#include "platform/dos.h"

// The device and layout must be in volume_ before volume_init, which works on them there. The link
// carries this object's address to the file handles, so they reach the drive through it and not
// directly.
ImageDrive::ImageDrive(ImageDevice&& device, const FatLayout& layout) : link_(std::make_shared<ImageDriveLink>()) {
    link_->drive = this;
    volume_.device = std::move(device);
    volume_.layout = layout;
    volume_init(&volume_);
}

ImageDrive::~ImageDrive() {
    // Handles share ownership of the link and may live longer than the drive; the null pointer
    // tells them that it is gone. The device is synced here while it is still open, as volume_
    // closes it once this body ends.
    link_->drive = nullptr;
    (void)device_sync(volume_.device);  // flush has told its failure; nobody is left to tell
}

void ImageDrive::free_space(uint32_t* sectors_per_cluster, uint32_t* free_clusters, uint32_t* bytes_per_sector,
                            uint32_t* total_clusters) {
    const FatLayout& l = volume_.layout;
    *sectors_per_cluster = l.sectors_per_cluster;
    *free_clusters = fat_map_free_count(&volume_.fat);
    *bytes_per_sector = l.bytes_per_sector;
    *total_clusters = l.cluster_count;
}

void ImageDrive::layout(DriveLayout* out) {
    const FatLayout& l = volume_.layout;
    *out = DriveLayout{};
    out->bytes_per_sector = l.bytes_per_sector;
    out->sectors_per_cluster = l.sectors_per_cluster;
    out->reserved_sectors = l.reserved_sectors;
    out->fat_count = l.fat_count;
    out->root_entries = l.root_entries;
    out->first_data_sector = l.first_data_sector;
    out->max_cluster = l.max_cluster;
    out->fat_sectors = l.fat_sectors;
    out->first_root_sector = l.first_root_sector;
    out->total_sectors = l.total_sectors;
    out->media = l.media;
    out->next_free = fat_map_next_free(&volume_.fat);
    out->free_clusters = fat_map_known_free(&volume_.fat);
    // On FAT12 and FAT16 the FAT32 fields keep the defaults that DriveLayout{} gave them.
    if (l.fat_bits == 32) {
        // A FAT32 root is a cluster chain found through root_cluster, not a fixed table with a
        // number of entries.
        out->root_entries = 0;
        out->root_cluster = l.root_cluster;
        out->fat_flags = l.fat_flags;
        // The layout uses 0 for a sector that is absent, while the caller is given 0xFFFF.
        out->fsinfo_sector = l.fsinfo_sector != 0 ? static_cast<uint16_t>(l.fsinfo_sector) : 0xFFFF;
        out->backup_boot_sector = l.backup_boot_sector != 0 ? static_cast<uint16_t>(l.backup_boot_sector) : 0xFFFF;
    }
}

DosError ImageDrive::read_sectors(uint32_t first, uint32_t count, std::span<uint8_t> buffer) {
    return sectors_read(volume_.device, volume_.layout.bytes_per_sector, first, count, buffer);
}

DosError ImageDrive::write_sectors(uint32_t first, uint32_t count, std::span<const uint8_t> buffer) {
    // The error is kept until after the forget, which happens on failure too, since some sectors
    // may have been written before the one that failed.
    DosError error = sectors_write(volume_.device, volume_.layout.bytes_per_sector, first, count, buffer);
    // The FAT, directories or a file's chain may have changed under us.
    volume_forget(&volume_);
    return error;
}

// Returns the host's error number, 0 for success, and not a DosError. Memory is dropped even when
// the sync failed, so later reads come from the device.
int ImageDrive::flush() {
    int error = device_sync(volume_.device);
    volume_forget(&volume_);
    return error;
}
