// The FSInfo sector of FAT32: the count of free clusters and the hint where
// the next free one is, kept by the file system for itself.
#include <cstring>

#include "platform/little_endian.h"
#include "utillib/fat.h"

namespace {

// Builds an FSInfo sector in a caller's buffer and, after clusters are taken, updates the one on
// disk. The update needs has_fsinfo to agree, then reads the sector and goes on only when all
// three signatures match, so a sector holding anything else is not rewritten. Two number fields
// change; the other bytes go back as they were read.
bool reads_as_fsinfo(const uint8_t* sector) {
    return get_le32(sector + FSINFO_LEAD_AT) == FSINFO_LEAD_SIGNATURE &&
           get_le32(sector + FSINFO_STRUCT_AT) == FSINFO_STRUCT_SIGNATURE &&
           get_le32(sector + FSINFO_TRAIL_AT) == FSINFO_TRAIL_SIGNATURE;
}

}  // namespace

// The sector must lie below first_fat_sector, so that an update cannot land in a FAT.
int has_fsinfo(const DriveParams& params) {
    return fat_entry_bits(params) == 32 && params.fsinfo_sector != 0 && params.fsinfo_sector != NO_SECTOR &&
                   params.fsinfo_sector < params.first_fat_sector && params.bytes_per_sector >= 512
               ? 1
               : 0;
}

void make_fsinfo(uint8_t* sector, uint16_t bytes_per_sector, uint32_t free_count, uint32_t next_free) {
    std::memset(sector, 0, bytes_per_sector);
    put_le32(sector + FSINFO_LEAD_AT, FSINFO_LEAD_SIGNATURE);
    put_le32(sector + FSINFO_STRUCT_AT, FSINFO_STRUCT_SIGNATURE);
    put_le32(sector + FSINFO_FREE_COUNT_AT, free_count);
    put_le32(sector + FSINFO_NEXT_FREE_AT, next_free);
    put_le32(sector + FSINFO_TRAIL_AT, FSINFO_TRAIL_SIGNATURE);
}

int fsinfo_take(const DriveParams& params, uint32_t taken, uint32_t last) {
    if (!has_fsinfo(params)) return 0;
    auto* sector = static_cast<uint8_t*>(alloc_block(params.bytes_per_sector));
    if (sector == nullptr) return 1;
    std::span<uint8_t> whole(sector, params.bytes_per_sector);
    int result = 0;
    if (read_sectors(params.drive, FirstSector{params.fsinfo_sector}, SectorCount{1}, whole) != 0) {
        result = 1;
    } else if (reads_as_fsinfo(sector)) {
        // A count larger than the volume's clusters is no count (the file
        // system takes it for unknown and counts the FAT): lowered, it would
        // look like one, so it is written back as unknown.
        uint32_t free_count = get_le32(sector + FSINFO_FREE_COUNT_AT);
        uint32_t clusters = params.max_cluster - 1;
        if (free_count > clusters || free_count < taken)
            free_count = FSINFO_UNKNOWN;
        else
            free_count -= taken;
        put_le32(sector + FSINFO_FREE_COUNT_AT, free_count);
        put_le32(sector + FSINFO_NEXT_FREE_AT, last);
        result = write_sectors(params.drive, FirstSector{params.fsinfo_sector}, SectorCount{1}, whole);
    }
    free_block(sector, params.bytes_per_sector);
    return result;
}
