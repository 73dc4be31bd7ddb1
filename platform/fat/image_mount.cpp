// Mounting an image drive: the setting, the host file, the partition, the
// boot sector and the limits.
#include <sys/stat.h>

#include <cstring>
#include <utility>
#include <vector>

#include "fat/fat_layout.h"
#include "fat/image_device.h"
#include "fat/image_drive.h"
#include "fat/image_drive_class.h"
#include "fat/image_mount.h"
#include "fat/partition_table.h"
#include "fat/volume_kind.h"

namespace {

// Turns a drive setting into a mounted FAT drive, or into a reason for refusing it.
// image_find_volume splits the setting, opens the device and has locate_volume fill a VolumePlace;
// mount_fat_volume then reads the boot sector at that place, sets the volume's limits, claims the
// device and moves it into the drive. That order matters, since each step works on what the one
// before put into the shared ImageDevice and VolumePlace. Until the final move the device stays
// with the caller.
constexpr size_t MAX_PARTITION_DIGITS = 6;

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// stat follows symbolic links, so a link to an image passes, as does a block device; a directory
// does not.
bool is_image_file(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode));
}

std::vector<uint8_t> first_sector(const ImageDevice& device, uint64_t offset) {
    return image_first_bytes(device, offset);
}

bool place_of(const PartitionTable& table, const Partition& p, const ImageDevice& device, VolumePlace* place,
              std::string* reason) {
    // Partition bounds are in the table's own sectors, which need not be the host's: sector 2048
    // lies at byte 1,048,576 with 512-byte sectors and at 8,388,608 with 4,096-byte ones.
    place->base = p.first * table.sector_bytes;
    place->limit = p.sectors * table.sector_bytes;
    // Set before the tests because the reasons use it, and refusal() does later.
    place->what = "partition " + std::to_string(p.number);
    if (p.first == 0) {
        *reason = place->what + " starts at sector 0, over the partition table";
        return false;
    }
    // Only the start is tested here; a partition that begins inside the image and runs past its
    // end goes through.
    if (place->base >= device.host_bytes) {
        *reason = "the partition lies beyond the end of the image";
        return false;
    }
    return true;
}

// True when a FAT layout can be read at `base`.
bool holds_fat(const ImageDevice& device, uint64_t base) {
    std::vector<uint8_t> boot = first_sector(device, base);
    FatLayout layout{};
    std::string ignored;
    return read_fat_layout(boot.data(), boot.size(), &layout, &ignored);
}

// True when an exFAT boot sector lies at `base`.
bool holds_exfat(const ImageDevice& device, uint64_t base) {
    std::vector<uint8_t> boot = first_sector(device, base);
    return is_exfat_boot_sector(boot.data(), boot.size());
}

// The automatic choice: the first partition of a FAT type that holds a
// FAT volume, else the first of a type that may hold exFAT that holds it,
// or failing those the first of a FAT type.
bool choose_partition(const PartitionTable& table, const ImageDevice& device, VolumePlace* place, std::string* reason) {
    const Partition* chosen = nullptr;
    for (const Partition& p : table.partitions) {
        // A partition said to start at sector 0 is passed over, as place_of would refuse it and
        // end the search although a later one may serve.
        if (p.fat_type && p.first != 0 && holds_fat(device, p.first * table.sector_bytes)) {
            chosen = &p;
            break;
        }
    }
    for (const Partition& p : table.partitions) {
        if (chosen == nullptr && p.exfat_type && p.first != 0 && holds_exfat(device, p.first * table.sector_bytes)) {
            chosen = &p;
        }
    }
    // Nothing readable was found. A partition of a FAT type is still chosen, so that the mount can
    // say what is wrong with that partition by its number.
    for (const Partition& p : table.partitions) {
        if (chosen == nullptr && p.fat_type) {
            chosen = &p;
        }
    }
    if (chosen == nullptr) {
        *reason = "no FAT partition";
        return false;
    }
    return place_of(table, *chosen, device, place, reason);
}

// Finds where the volume lies: the whole image, partition N, or the first
// FAT partition of a partitioned image.
bool locate_volume(const ImageDevice& device, const ImageSetting& setting, VolumePlace* place, std::string* reason) {
    // Returning true without calling place_of leaves *place as it came, which for a fresh
    // VolumePlace means the whole image.
    std::vector<uint8_t> sector0 = first_sector(device, 0);
    if (sector0.size() < 512) {
        *reason = "too small to hold a FAT volume";
        return false;
    }
    FatLayout layout{};
    std::string ignored;
    bool boot_sector = looks_like_boot_sector(sector0.data(), sector0.size());
    // The whole image is tried before the partition table, because a boot sector and a partition
    // table both lie in sector 0 with the same closing signature. A setting with #N skips this and
    // goes by the table alone.
    if (!setting.partitioned && boot_sector && read_fat_layout(sector0.data(), sector0.size(), &layout, &ignored)) {
        return true;
    }
    if (!setting.partitioned && is_exfat_boot_sector(sector0.data(), sector0.size())) {
        return true;
    }
    PartitionTable table;
    if (!read_partitions(device, &table, reason)) {
        return false;
    }
    if (setting.partitioned) {
        if (table.scheme == PartitionScheme::None) {
            *reason = "no partition table";
            return false;
        }
        // The digit limit keeps std::stoull from throwing on a number too large for it. A longer
        // number becomes 0 and is refused along with a real 0, while the reason quotes the text as
        // it was given.
        uint64_t number = setting.number.size() <= MAX_PARTITION_DIGITS ? std::stoull(setting.number) : 0;
        if (number == 0) {
            *reason = "partition number " + setting.number + " (partitions are numbered from 1)";
            return false;
        }
        // Matched by number, not by position in the list: unused slots leave gaps, and logical
        // partitions count from 5.
        for (const Partition& p : table.partitions) {
            if (p.number == number) {
                return place_of(table, p, device, place, reason);
            }
        }
        *reason = "partition " + std::to_string(number) + " does not exist";
        return false;
    }
    if (boot_sector || table.scheme == PartitionScheme::None) {
        return true;  // the whole image, to be refused by what it holds
    }
    return choose_partition(table, device, place, reason);
}

// The reason a volume that gave no FAT layout is refused: what it holds
// when that is known, else why its boot sector does not serve.
std::string refusal(const ImageDevice& device, const VolumePlace& place, const std::vector<uint8_t>& boot,
                    const std::string& layout_reason) {
    std::string prefix = place.what.empty() ? "" : place.what + " holds ";
    // What the volume is known to hold makes a better reason than a boot sector that fails to
    // parse, so it is asked first.
    std::string found = foreign_volume(device, place.base);
    if (!found.empty()) {
        return prefix + found + ", not FAT12, FAT16 or FAT32";
    }
    if (!looks_like_boot_sector(boot.data(), boot.size())) {
        return place.what.empty() ? "not a FAT volume" : place.what + " holds no FAT volume";
    }
    return layout_reason;
}

}  // namespace

ImageSetting split_image_setting(const std::string& setting) {
    ImageSetting s;
    s.path = setting;
    // The last # counts: "a#b.img#2" is partition 2 of "a#b.img".
    size_t hash = setting.rfind('#');
    // With nothing before the #, nothing after it, or anything but digits there, the whole text is
    // the path. This also means that number, when set, is a plain run of digits, as locate_volume
    // needs.
    if (hash == std::string::npos || hash == 0 || hash + 1 == setting.size() ||
        setting.find_first_not_of("0123456789", hash + 1) != std::string::npos) {
        return s;
    }
    std::string path = setting.substr(0, hash);
    // A file may itself be named "disk#2". The whole text is taken as its path when "disk" is no
    // image file and "disk#2" exists; if both exist, partition 2 of "disk" wins.
    if (!is_image_file(path) && exists(setting)) {
        return s;
    }
    s.path = path;
    s.partitioned = true;
    s.number = setting.substr(hash + 1);
    return s;
}

std::vector<uint8_t> image_first_bytes(const ImageDevice& device, uint64_t offset) {
    std::vector<uint8_t> bytes(4096, 0);
    // An offset at or past the end gives an empty vector without a read, and a short read gives
    // just the bytes that came. Callers must therefore check the size before looking inside.
    size_t n = offset < device.host_bytes ? device_read_raw(device, offset, bytes.data(), bytes.size()) : 0;
    bytes.resize(n);
    return bytes;
}

bool is_exfat_boot_sector(const uint8_t* boot, size_t length) {
    // The length is tested first, so a short or empty buffer is never compared.
    return length >= 512 && memcmp(boot + 3, "EXFAT   ", 8) == 0;
}

bool image_find_volume(const std::string& text, const std::string& bad_sectors, ImageDevice* device, VolumePlace* place,
                       std::string* reason) {
    ImageSetting setting = split_image_setting(text);
    // A faulty bad-sector list is refused before the host file is opened.
    if (!parse_bad_sectors(bad_sectors, &device->bad, reason)) {
        return false;
    }
    if (!device_open(setting.path, device, reason)) {
        return false;
    }
    if (!locate_volume(*device, setting, place, reason)) {
        return false;  // the device closes with its owner
    }
    return true;
}

std::unique_ptr<Drive> mount_fat_volume(ImageDevice* device, const VolumePlace& place, std::string* reason) {
    FatLayout layout{};
    std::vector<uint8_t> boot = first_sector(*device, place.base);
    std::string layout_reason;
    if (!read_fat_layout(boot.data(), boot.size(), &layout, &layout_reason)) {
        *reason = refusal(*device, place, boot, layout_reason);
        return nullptr;
    }
    // The claim comes after the limits are set and only for a volume whose layout was read, so a
    // refused image is never claimed.
    device_set_volume(device, place.base, layout.bytes_per_sector, layout.total_sectors, place.limit);
    if (!device_claim(device, reason)) {
        return nullptr;
    }
    // From here the drive owns the device, and the caller's object is left moved from. On the
    // nullptr returns above it has not been moved.
    return std::make_unique<ImageDrive>(std::move(*device), layout);
}

std::unique_ptr<Drive> open_image_drive(const std::string& text, const std::string& bad_sectors, std::string* reason) {
    ImageDevice device;
    VolumePlace place;
    if (!image_find_volume(text, bad_sectors, &device, &place, reason)) {
        return nullptr;
    }
    return mount_fat_volume(&device, place, reason);
}
