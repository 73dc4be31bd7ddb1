// The geometry of an exFAT volume from its boot region.
#include <cstring>
#include <vector>

#include "platform/little_endian.h"
#include "utillib/exfat.h"

namespace {

// 1 when the 12 sectors of `region` hold a boot region whose checksum
// sector agrees with the first 11 and whose geometry can be used.
int region_geometry(const uint8_t* region, uint32_t bps, ExfatLayout* geometry) {
    // The name is tested first because it is cheap; the checksum below has to go over 11 whole
    // sectors.
    if (!boot_sector_is_exfat(region)) return 0;
    uint32_t sum = exfat_boot_checksum(region, static_cast<size_t>(EXFAT_CHECKSUM_SECTOR) * bps);
    // The checksum sector holds the same 32-bit sum over and over, so each of its words is
    // compared. Stepping by 4 needs `bps` to be a multiple of 4, which exfat_probe has made sure
    // of.
    const uint8_t* check = region + static_cast<size_t>(EXFAT_CHECKSUM_SECTOR) * bps;
    for (uint32_t i = 0; i < bps; i += 4)
        if (get_le32(check + i) != sum) return 0;
    // exfat_layout_from_boot returns 0 for success, so the result is turned round here.
    return exfat_layout_from_boot(region, bps, geometry) == 0 ? 1 : 0;
}

}  // namespace

// Compares the file system name in the boot sector, padded with three spaces to 8 bytes. Nonzero
// means the name is there; it says nothing yet about the checksum or the geometry.
int boot_sector_is_exfat(const uint8_t* sector0) {
    return std::memcmp(sector0 + EXFAT_BOOT_NAME_AT, "EXFAT   ", EXFAT_BOOT_NAME_BYTES) == 0;
}

// Returns 0 when the geometry can be used and 1 when a check fails. The fields are gathered in a
// local copy, so a rejected sector leaves `*geometry` as it was.
int exfat_layout_from_boot(const uint8_t* b, uint32_t bytes_per_sector, ExfatLayout* geometry) {
    if (!boot_sector_is_exfat(b) || b[EXFAT_SIGNATURE_AT] != 0x55 || b[EXFAT_SIGNATURE_AT + 1] != 0xAA) return 1;
    uint32_t sector_shift = b[EXFAT_SECTOR_SHIFT_AT];
    uint32_t cluster_shift = b[EXFAT_CLUSTER_SHIFT_AT];
    // The range test comes before the shift so that 1u is never shifted by 32 or more. A shift of
    // 9 means 512 bytes, which must agree with what the drive reports.
    if (sector_shift < EXFAT_MIN_SECTOR_SHIFT || sector_shift > EXFAT_MAX_SECTOR_SHIFT ||
        (1u << sector_shift) != bytes_per_sector)
        return 1;
    // Bounds the shifts below: 9 and 6 give 64 sectors and 32768 bytes to a cluster.
    if (sector_shift + cluster_shift > EXFAT_MAX_CLUSTER_SHIFT) return 1;
    ExfatLayout g{};
    g.bytes_per_sector = bytes_per_sector;
    g.sectors_per_cluster = 1u << cluster_shift;
    g.cluster_bytes = 1u << (sector_shift + cluster_shift);
    g.volume_sectors = get_le64(b + EXFAT_VOLUME_LENGTH_AT);
    g.fat_offset = get_le32(b + EXFAT_FAT_OFFSET_AT);
    g.fat_length = get_le32(b + EXFAT_FAT_LENGTH_AT);
    g.fat_count = b[EXFAT_FAT_COUNT_AT];
    g.active_fat = static_cast<uint8_t>(get_le16(b + EXFAT_VOLUME_FLAGS_AT) & EXFAT_FLAG_ACTIVE_FAT);
    g.heap_offset = get_le32(b + EXFAT_HEAP_OFFSET_AT);
    g.cluster_count = get_le32(b + EXFAT_CLUSTER_COUNT_AT);
    g.root_cluster = get_le32(b + EXFAT_ROOT_CLUSTER_AT);
    // A volume with one FAT cannot name the second as active.
    if (g.fat_count < 1 || g.fat_count > 2 || g.active_fat >= g.fat_count) return 1;
    if (g.fat_offset < EXFAT_BOTH_BOOT_REGIONS || g.fat_length == 0) return 1;
    if (g.cluster_count == 0 || g.cluster_count > EXFAT_MAX_CLUSTER_COUNT) return 1;
    // The FAT holds an entry for every cluster and the two before them.
    if ((static_cast<uint64_t>(g.cluster_count) + 2) * 4 > static_cast<uint64_t>(g.fat_length) * bytes_per_sector)
        return 1;
    // The sums are 64-bit so large fields cannot wrap. With FAT offset 2048, one FAT of 8192
    // sectors ends at 10240, the lowest heap offset accepted.
    uint64_t fats_end = g.fat_offset + static_cast<uint64_t>(g.fat_count) * g.fat_length;
    if (g.heap_offset < fats_end) return 1;
    uint64_t heap_end = g.heap_offset + static_cast<uint64_t>(g.cluster_count) * g.sectors_per_cluster;
    if (heap_end > g.volume_sectors) return 1;
    if (!exfat_cluster_in_volume(g, g.root_cluster)) return 1;
    *geometry = g;
    return 0;
}

// Returns 0 when the drive is not exFAT or cannot be read, 1 when `*geometry` is filled, and 2
// when sector 0 has the exFAT name but neither boot region can be used.
int exfat_probe(char letter, ExfatLayout* geometry) {
    if (letter < 'A' || letter > 'Z') return 0;
    DriveParams params{};
    // Zero fails the range test below if the call leaves the field alone.
    params.bytes_per_sector = 0;
    get_drive_params(letter, &params);
    uint32_t bps = params.bytes_per_sector;
    if (bps < 512 || bps > 4096 || (bps & (bps - 1)) != 0) return 0;
    uint8_t drive = static_cast<uint8_t>(letter - 'A');
    std::vector<uint8_t> region(static_cast<size_t>(EXFAT_BOOT_SECTORS) * bps);
    if (read_sectors(drive, FirstSector{0}, SectorCount{1}, region) != 0 || !boot_sector_is_exfat(region.data()))
        return 0;
    // The main region, or the backup when the main one fails its checksum.
    for (uint32_t first : {0u, EXFAT_BOOT_SECTORS}) {
        if (read_sectors(drive, FirstSector{first}, SectorCount{static_cast<uint16_t>(EXFAT_BOOT_SECTORS)}, region) ==
                0 &&
            region_geometry(region.data(), bps, geometry))
            return 1;
    }
    return 2;
}
