#include "fat/fat_layout.h"

#include "platform/little_endian.h"

namespace {

bool is_power_of_two(uint32_t n) { return n != 0 && (n & (n - 1)) == 0; }

bool usable_sector_size(uint32_t n) { return n >= 512 && n <= 4096 && is_power_of_two(n); }

// A number with thousands separated by commas, as the reasons write them.
std::string grouped(uint64_t n)
{
    std::string digits = std::to_string(n);
    std::string out;
    for (size_t i = 0; i < digits.size(); i++) {
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            out += ',';
        }
        out += digits[i];
    }
    return out;
}

}  // namespace

bool looks_like_boot_sector(const uint8_t* sector, size_t length)
{
    if (length < 512) {
        return false;
    }
    bool jump = (sector[0] == 0xEB && sector[2] == 0x90) || sector[0] == 0xE9;
    return jump && usable_sector_size(get_le16(sector + 11));
}

bool read_fat_layout(const uint8_t* s, size_t length, FatLayout* layout, std::string* reason)
{
    if (length < 512) {
        *reason = "too small to hold a FAT volume";
        return false;
    }
    FatLayout l{};
    l.bytes_per_sector = get_le16(s + 11);
    l.sectors_per_cluster = s[13];
    l.reserved_sectors = get_le16(s + 14);
    l.fat_count = s[16];
    l.media = s[21];
    l.root_entries = get_le16(s + 17);
    uint32_t total16 = get_le16(s + 19);
    l.fat_sectors = get_le16(s + 22);
    uint32_t total32 = get_le32(s + 32);
    l.total_sectors = total16 != 0 ? total16 : total32;

    if (!usable_sector_size(l.bytes_per_sector)) {
        *reason = "sectors of " + grouped(l.bytes_per_sector) + " bytes (512 to 4,096 are usable)";
        return false;
    }
    if (!is_power_of_two(l.sectors_per_cluster)) {
        *reason = "invalid number of sectors per cluster (" + std::to_string(l.sectors_per_cluster) + ")";
        return false;
    }
    l.cluster_bytes = l.sectors_per_cluster * l.bytes_per_sector;
    if (l.cluster_bytes > FAT_MAX_CLUSTER_BYTES) {
        *reason = "clusters of " + grouped(l.cluster_bytes) + " bytes (at most 32 KB)";
        return false;
    }
    if (l.fat_sectors == 0 || l.root_entries == 0) {
        *reason = "not a FAT12 or FAT16 volume (FAT32 or a damaged boot sector)";
        return false;
    }
    if (l.reserved_sectors == 0) {
        *reason = "no reserved sectors before the FAT";
        return false;
    }
    if (l.fat_count == 0) {
        *reason = "no FAT copies";
        return false;
    }
    if (l.total_sectors > FAT_MAX_VOLUME_SECTORS) {
        *reason = "volume of " + grouped(l.total_sectors) + " sectors (at most 65,535)";
        return false;
    }
    if (l.fat_sectors > FAT_MAX_FAT_SECTORS) {
        *reason = "FAT of " + grouped(l.fat_sectors) + " sectors (at most 255)";
        return false;
    }

    l.first_root_sector = l.reserved_sectors + l.fat_count * l.fat_sectors;
    l.root_sectors = (l.root_entries * 32 + l.bytes_per_sector - 1) / l.bytes_per_sector;
    l.first_data_sector = l.first_root_sector + l.root_sectors;
    if (l.first_data_sector >= l.total_sectors) {
        *reason = "no room for data clusters (volume of " + grouped(l.total_sectors) + " sectors)";
        return false;
    }
    l.cluster_count = (l.total_sectors - l.first_data_sector) / l.sectors_per_cluster;
    if (l.cluster_count == 0) {
        *reason = "no data clusters";
        return false;
    }
    if (l.cluster_count >= 65525) {
        *reason = grouped(l.cluster_count) + " clusters (FAT16 holds at most 65,524)";
        return false;
    }
    if (l.cluster_count >= 4079 && l.cluster_count <= 4084) {
        *reason = grouped(l.cluster_count) + " clusters (4,079 to 4,084 give no safe FAT width)";
        return false;
    }
    l.max_cluster = l.cluster_count + 1;
    l.fat16 = l.cluster_count >= 4085;
    uint64_t fat_bits = static_cast<uint64_t>(l.fat_sectors) * l.bytes_per_sector * 8;
    uint64_t needed_bits = static_cast<uint64_t>(l.max_cluster + 1) * (l.fat16 ? 16 : 12);
    if (fat_bits < needed_bits) {
        *reason =
            "FAT of " + grouped(l.fat_sectors) + " sectors is too small for " + grouped(l.cluster_count) + " clusters";
        return false;
    }
    *layout = l;
    return true;
}
