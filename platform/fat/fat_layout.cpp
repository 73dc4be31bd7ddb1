/*
 * Decodes the BIOS parameter block of a boot sector into a FatLayout and rejects values that the
 * later arithmetic could not stand. read_fat_layout checks the fields in order, so each division,
 * subtraction and narrowing rests on a test already passed. The FAT32-only fields are read last,
 * since they are checked against the cluster range and copy count worked out before. A refusal
 * returns false with a sentence in `reason`, where grouped_number makes large counts readable.
 */
#include "fat/fat_layout.h"

#include "platform/little_endian.h"

namespace {

// Clearing the lowest set bit leaves nothing only for a power of two: 8 & 7 is 0, but 12 & 11 is
// 8. Zero needs its own test, as it would pass the mask.
bool is_power_of_two(uint32_t n) { return n != 0 && (n & (n - 1)) == 0; }

bool usable_sector_size(uint32_t n) { return n >= 512 && n <= 4096 && is_power_of_two(n); }

// The FAT32 part of the BPB: the root's chain, FSInfo, the backup boot
// sector and the flags of the active copy.
bool read_fat32_fields(const uint8_t* s, FatLayout* l, std::string* reason) {
    uint16_t version = get_le16(s + 42);
    if (version != 0) {
        *reason = "FAT32 version " + std::to_string(version >> 8) + "." + std::to_string(version & 0xFF) +
                  " (only 0.0 is known)";
        return false;
    }
    l->fat_flags = get_le16(s + 40);
    // Bit 7 set turns mirroring off, and the low four bits then name the copy in use: flags 0x81
    // select copy 1, which needs at least two copies.
    l->mirrored = (l->fat_flags & 0x80) == 0;
    l->active_fat = l->mirrored ? 0 : (l->fat_flags & 0x0F);
    if (l->active_fat >= l->fat_count) {
        *reason = "active FAT " + std::to_string(l->active_fat) + " of " + std::to_string(l->fat_count) + " copies";
        return false;
    }
    l->root_cluster = get_le32(s + 44);
    if (l->root_cluster < 2 || l->root_cluster > l->max_cluster) {
        *reason = "root directory at cluster " + grouped_number(l->root_cluster) + " (clusters are 2 to " +
                  grouped_number(l->max_cluster) + ")";
        return false;
    }
    // A sector number outside the reserved area names no sector.
    uint32_t fsinfo = get_le16(s + 48);
    uint32_t backup = get_le16(s + 50);
    // 0 stands for no such sector, so users of the layout must test for it before reading.
    l->fsinfo_sector = fsinfo != 0 && fsinfo < l->reserved_sectors ? fsinfo : 0;
    l->backup_boot_sector = backup != 0 && backup < l->reserved_sectors ? backup : 0;
    // Cluster numbers start at 2, hence the subtraction. The range check above keeps the result
    // inside the volume.
    l->first_root_sector = l->first_data_sector + (l->root_cluster - 2) * l->sectors_per_cluster;
    return true;
}

}  // namespace

std::string grouped_number(uint64_t n) {
    std::string digits = std::to_string(n);
    std::string out;
    for (size_t i = 0; i < digits.size(); i++) {
        // A comma goes in where the digits left are a multiple of three: 65524 has three left at
        // index 2 and becomes 65,524.
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            out += ',';
        }
        out += digits[i];
    }
    return out;
}

// A cheap test of the jump instruction and sector size only; a sector that passes can still be
// refused by read_fat_layout.
bool looks_like_boot_sector(const uint8_t* sector, size_t length) {
    if (length < 512) {
        return false;
    }
    bool jump = (sector[0] == 0xEB && sector[2] == 0x90) || sector[0] == 0xE9;
    return jump && usable_sector_size(get_le16(sector + 11));
}

bool read_fat_layout(const uint8_t* s, size_t length, FatLayout* layout, std::string* reason) {
    if (length < 512) {
        *reason = "too small to hold a FAT volume";
        return false;
    }
    // Filled locally and copied out at the end, so a refused volume leaves the caller's layout
    // untouched.
    FatLayout l{};
    l.bytes_per_sector = get_le16(s + 11);
    l.sectors_per_cluster = s[13];
    l.reserved_sectors = get_le16(s + 14);
    l.fat_count = s[16];
    l.root_entries = get_le16(s + 17);
    uint32_t total16 = get_le16(s + 19);
    l.media = s[21];
    uint32_t fat16_sectors = get_le16(s + 22);
    uint32_t total32 = get_le32(s + 32);
    // The 16-bit count wins when it is set; the 32-bit one counts only when that is zero.
    l.total_sectors = total16 != 0 ? total16 : total32;
    // A FAT32 boot sector has no 16-bit FAT size and no fixed root directory.
    bool fat32_shape = fat16_sectors == 0;
    l.fat_sectors = fat32_shape ? get_le32(s + 36) : fat16_sectors;

    if (!usable_sector_size(l.bytes_per_sector)) {
        *reason = "sectors of " + grouped_number(l.bytes_per_sector) + " bytes (512 to 4,096 are usable)";
        return false;
    }
    if (!is_power_of_two(l.sectors_per_cluster)) {
        *reason = "invalid number of sectors per cluster (" + std::to_string(l.sectors_per_cluster) + ")";
        return false;
    }
    l.cluster_bytes = l.sectors_per_cluster * l.bytes_per_sector;
    if (l.cluster_bytes > FAT_MAX_CLUSTER_BYTES) {
        *reason = "clusters of " + grouped_number(l.cluster_bytes) + " bytes (at most 32 KB)";
        return false;
    }
    if (l.fat_sectors == 0) {
        *reason = "no FAT size in the boot sector (not a FAT volume, or a damaged one)";
        return false;
    }
    if (fat32_shape && l.root_entries != 0) {
        *reason = "a FAT32 boot sector with a fixed root directory (a damaged boot sector)";
        return false;
    }
    if (!fat32_shape && l.root_entries == 0) {
        *reason = "a FAT12 or FAT16 boot sector without root directory entries (a damaged boot sector)";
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

    // Summed in 64 bits because copies times FAT size can pass 32 bits; the comparison with the
    // total then makes the narrowing below lossless.
    uint64_t first_root = l.reserved_sectors + static_cast<uint64_t>(l.fat_count) * l.fat_sectors;
    // Rounded up to whole sectors: 500 entries are 16,000 bytes, or 32 sectors of 512. FAT32 has
    // no entries here and gets 0.
    l.root_sectors = (l.root_entries * 32 + l.bytes_per_sector - 1) / l.bytes_per_sector;
    uint64_t first_data = first_root + l.root_sectors;
    if (first_data >= l.total_sectors) {
        *reason = "no room for data clusters (volume of " + grouped_number(l.total_sectors) + " sectors)";
        return false;
    }
    l.first_root_sector = static_cast<uint32_t>(first_root);
    l.first_data_sector = static_cast<uint32_t>(first_data);
    // Sectors left over that do not fill a cluster are dropped.
    l.cluster_count = (l.total_sectors - l.first_data_sector) / l.sectors_per_cluster;
    if (l.cluster_count == 0) {
        *reason = "no data clusters";
        return false;
    }
    if (l.cluster_count > FAT32_MAX_CLUSTERS) {
        *reason = grouped_number(l.cluster_count) + " clusters (FAT32 holds at most 268,435,445)";
        return false;
    }
    if (l.cluster_count > FAT16_MAX_CLUSTERS && !fat32_shape) {
        *reason = grouped_number(l.cluster_count) + " clusters (FAT16 holds at most 65,524)";
        return false;
    }
    if (l.cluster_count <= FAT16_MAX_CLUSTERS && fat32_shape) {
        *reason = grouped_number(l.cluster_count) + " clusters in a FAT32 boot sector (FAT32 takes at least 65,525)";
        return false;
    }
    if (l.cluster_count >= 4079 && l.cluster_count <= FAT12_MAX_CLUSTERS) {
        *reason = grouped_number(l.cluster_count) + " clusters (4,079 to 4,084 give no safe FAT width)";
        return false;
    }
    // Numbering starts at 2, so 100 clusters run from 2 to 101.
    l.max_cluster = l.cluster_count + 1;
    l.fat_bits = fat32_shape ? 32 : l.cluster_count > FAT12_MAX_CLUSTERS ? 16 : 12;
    uint64_t fat_bits = static_cast<uint64_t>(l.fat_sectors) * l.bytes_per_sector * 8;
    // Entries 0 and 1 take room too, so 100 clusters need 102 entries. Counting in bits keeps
    // 12-bit entries exact: 1,224 bits.
    uint64_t needed_bits = static_cast<uint64_t>(l.max_cluster + 1) * l.fat_bits;
    if (fat_bits < needed_bits) {
        *reason = "FAT of " + grouped_number(l.fat_sectors) + " sectors is too small for " +
                  grouped_number(l.cluster_count) + " clusters";
        return false;
    }
    l.mirrored = true;
    if (fat32_shape && !read_fat32_fields(s, &l, reason)) {
        return false;
    }
    *layout = l;
    return true;
}
