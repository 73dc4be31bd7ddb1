// The geometry of an exFAT volume from its boot region.
#include <cstring>
#include <vector>

#include "platform/little_endian.h"
#include "utillib/exfat.h"

namespace {

constexpr int BOOT_NAME_AT = 3;
constexpr int VOLUME_LENGTH_AT = 72;
constexpr int FAT_OFFSET_AT = 80;
constexpr int FAT_LENGTH_AT = 84;
constexpr int HEAP_OFFSET_AT = 88;
constexpr int CLUSTER_COUNT_AT = 92;
constexpr int ROOT_CLUSTER_AT = 96;
constexpr int VOLUME_FLAGS_AT = 106;
constexpr int SECTOR_SHIFT_AT = 108;
constexpr int CLUSTER_SHIFT_AT = 109;
constexpr int FAT_COUNT_AT = 110;
constexpr int PERCENT_IN_USE_AT = 112;
constexpr uint32_t MAIN_BOOT_SECTORS = 12;
constexpr uint32_t LARGEST_CLUSTER_SHIFT = 25;  // 32 MB
constexpr uint32_t LARGEST_CLUSTER_COUNT = 0xFFFFFFF5u;

// 1 when the 12 sectors of `region` hold a boot region whose checksum
// sector agrees with the first 11 and whose geometry can be used.
int region_geometry(const uint8_t* region, uint32_t bps, ExfatLayout* geometry) {
    if (!boot_sector_is_exfat(region)) return 0;
    uint32_t sum = exfat_region_checksum(region, bps);
    const uint8_t* check = region + static_cast<size_t>(11) * bps;
    for (uint32_t i = 0; i < bps; i += 4)
        if (get_le32(check + i) != sum) return 0;
    return exfat_layout_from_boot(region, bps, geometry) == 0 ? 1 : 0;
}

}  // namespace

int boot_sector_is_exfat(const uint8_t* sector0) { return std::memcmp(sector0 + BOOT_NAME_AT, "EXFAT   ", 8) == 0; }

int exfat_layout_from_boot(const uint8_t* b, uint32_t bytes_per_sector, ExfatLayout* geometry) {
    if (!boot_sector_is_exfat(b) || b[510] != 0x55 || b[511] != 0xAA) return 1;
    uint32_t sector_shift = b[SECTOR_SHIFT_AT];
    uint32_t cluster_shift = b[CLUSTER_SHIFT_AT];
    if (sector_shift < 9 || sector_shift > 12 || (1u << sector_shift) != bytes_per_sector) return 1;
    if (sector_shift + cluster_shift > LARGEST_CLUSTER_SHIFT) return 1;
    ExfatLayout g{};
    g.bytes_per_sector = bytes_per_sector;
    g.sectors_per_cluster = 1u << cluster_shift;
    g.cluster_bytes = 1u << (sector_shift + cluster_shift);
    g.volume_sectors = exfat_le64(b + VOLUME_LENGTH_AT);
    g.fat_offset = get_le32(b + FAT_OFFSET_AT);
    g.fat_length = get_le32(b + FAT_LENGTH_AT);
    g.fat_count = b[FAT_COUNT_AT];
    g.active_fat = static_cast<uint8_t>(get_le16(b + VOLUME_FLAGS_AT) & 1);
    g.heap_offset = get_le32(b + HEAP_OFFSET_AT);
    g.cluster_count = get_le32(b + CLUSTER_COUNT_AT);
    g.root_cluster = get_le32(b + ROOT_CLUSTER_AT);
    if (g.fat_count < 1 || g.fat_count > 2 || g.active_fat >= g.fat_count) return 1;
    if (g.fat_offset < EXFAT_BOOT_REGION_SECTORS || g.fat_length == 0) return 1;
    if (g.cluster_count == 0 || g.cluster_count > LARGEST_CLUSTER_COUNT) return 1;
    // The FAT holds an entry for every cluster and the two before them.
    if ((static_cast<uint64_t>(g.cluster_count) + 2) * 4 > static_cast<uint64_t>(g.fat_length) * bytes_per_sector)
        return 1;
    uint64_t fats_end = g.fat_offset + static_cast<uint64_t>(g.fat_count) * g.fat_length;
    if (g.heap_offset < fats_end) return 1;
    uint64_t heap_end = g.heap_offset + static_cast<uint64_t>(g.cluster_count) * g.sectors_per_cluster;
    if (heap_end > g.volume_sectors) return 1;
    if (!exfat_cluster_in_volume(g, g.root_cluster)) return 1;
    *geometry = g;
    return 0;
}

uint32_t exfat_region_checksum(const uint8_t* region, uint32_t bytes_per_sector) {
    uint32_t sum = 0;
    uint32_t bytes = 11 * bytes_per_sector;
    for (uint32_t i = 0; i < bytes; ++i) {
        if (i == VOLUME_FLAGS_AT || i == VOLUME_FLAGS_AT + 1 || i == PERCENT_IN_USE_AT) continue;
        sum = ((sum & 1) ? 0x80000000u : 0) + (sum >> 1) + region[i];
    }
    return sum;
}

int exfat_probe(char letter, ExfatLayout* geometry) {
    if (letter < 'A' || letter > 'Z') return 0;
    DriveParams params{};
    params.bytes_per_sector = 0;
    get_drive_params(letter, &params);
    uint32_t bps = params.bytes_per_sector;
    if (bps < 512 || bps > 4096 || (bps & (bps - 1)) != 0) return 0;
    uint8_t drive = static_cast<uint8_t>(letter - 'A');
    std::vector<uint8_t> region(static_cast<size_t>(MAIN_BOOT_SECTORS) * bps);
    if (read_sectors(drive, FirstSector{0}, SectorCount{1}, region.data()) != 0 || !boot_sector_is_exfat(region.data()))
        return 0;
    // The main region, or the backup when the main one fails its checksum.
    for (uint32_t first : {0u, MAIN_BOOT_SECTORS}) {
        if (read_sectors(drive, FirstSector{first}, SectorCount{static_cast<uint16_t>(MAIN_BOOT_SECTORS)},
                         region.data()) == 0 &&
            region_geometry(region.data(), bps, geometry))
            return 1;
    }
    return 2;
}
