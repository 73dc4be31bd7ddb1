// Mounting an image drive: the host file, the partition, the boot sector
// and the limits.
#include <vector>

#include "fat/fat_layout.h"
#include "fat/image_device.h"
#include "fat/image_drive.h"
#include "fat/image_drive_class.h"
#include "fat/partition_table.h"

namespace {

// Splits "PATH#N" into the path and the partition number (0 for none).
// Only a '#' followed by nothing but digits selects a partition.
bool split_setting(const std::string& setting, std::string* path, int* partition, std::string* reason)
{
    *path = setting;
    *partition = 0;
    size_t hash = setting.rfind('#');
    if (hash == std::string::npos || hash == 0 || hash + 1 == setting.size()) {
        return true;
    }
    for (size_t i = hash + 1; i < setting.size(); i++) {
        if (setting[i] < '0' || setting[i] > '9') {
            return true;
        }
    }
    std::string number = setting.substr(hash + 1);
    if (number.size() != 1 || number[0] < '1' || number[0] > '4') {
        *reason = "partition number " + number + " (primary partitions are 1 to 4)";
        return false;
    }
    *path = setting.substr(0, hash);
    *partition = number[0] - '0';
    return true;
}

// Reads the first bytes at `offset`, up to the largest sector size.
std::vector<uint8_t> first_sector(const ImageDevice& device, uint64_t offset)
{
    std::vector<uint8_t> bytes(4096, 0);
    size_t n = offset < device.host_bytes ? device_read_raw(device, offset, bytes.data(), bytes.size()) : 0;
    bytes.resize(n);
    return bytes;
}

// Finds where the volume lies: the whole image, partition N, or the first
// FAT12/FAT16 partition of a partitioned image.
bool locate_volume(const ImageDevice& device, int partition, uint64_t* base, uint64_t* limit, std::string* reason)
{
    std::vector<uint8_t> sector0 = first_sector(device, 0);
    if (sector0.size() < 512) {
        *reason = "too small to hold a FAT volume";
        return false;
    }
    PartitionEntry entries[4];
    bool has_table = read_partition_table(sector0.data(), sector0.size(), entries);
    *base = 0;
    *limit = 0;
    if (partition != 0) {
        if (!has_table) {
            *reason = "no partition table";
            return false;
        }
        const PartitionEntry& e = entries[partition - 1];
        if (e.type == 0 || e.sectors == 0) {
            *reason = "partition " + std::to_string(partition) + " does not exist";
            return false;
        }
        *base = static_cast<uint64_t>(e.first) * PARTITION_SECTOR_BYTES;
        *limit = static_cast<uint64_t>(e.sectors) * PARTITION_SECTOR_BYTES;
    } else if (looks_like_boot_sector(sector0.data(), sector0.size())) {
        return true;
    } else if (has_table) {
        int chosen = -1;
        for (int i = 0; i < 4 && chosen < 0; i++) {
            if (is_fat_partition_type(entries[i].type) && entries[i].sectors != 0) {
                chosen = i;
            }
        }
        if (chosen < 0) {
            *reason = "no FAT12 or FAT16 partition";
            return false;
        }
        *base = static_cast<uint64_t>(entries[chosen].first) * PARTITION_SECTOR_BYTES;
        *limit = static_cast<uint64_t>(entries[chosen].sectors) * PARTITION_SECTOR_BYTES;
    } else {
        *reason = "not a FAT12 or FAT16 volume";
        return false;
    }
    if (*base >= device.host_bytes) {
        *reason = "the partition lies beyond the end of the image";
        return false;
    }
    return true;
}

}  // namespace

std::unique_ptr<Drive> open_image_drive(const std::string& setting, const std::string& bad_sectors, std::string* reason)
{
    std::string path;
    int partition = 0;
    if (!split_setting(setting, &path, &partition, reason)) {
        return nullptr;
    }
    ImageDevice device;
    if (!parse_bad_sectors(bad_sectors, &device.bad, reason)) {
        return nullptr;
    }
    if (!device_open(path, &device, reason)) {
        return nullptr;
    }
    uint64_t base = 0;
    uint64_t limit = 0;
    FatLayout layout{};
    bool ok = locate_volume(device, partition, &base, &limit, reason);
    if (ok) {
        std::vector<uint8_t> boot = first_sector(device, base);
        if (base != 0 && !looks_like_boot_sector(boot.data(), boot.size())) {
            *reason = "the partition holds no FAT12 or FAT16 volume";
            ok = false;
        } else {
            ok = read_fat_layout(boot.data(), boot.size(), &layout, reason);
        }
    }
    if (!ok) {
        device_close(&device);
        return nullptr;
    }
    device_set_volume(&device, base, layout.bytes_per_sector, layout.total_sectors, limit);
    if (!device_claim(&device, reason)) {
        device_close(&device);
        return nullptr;
    }
    return std::make_unique<ImageDrive>(device, layout);
}
