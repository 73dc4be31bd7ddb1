// Drive-level DOS services: free space, drive parameters, IOCTL, disk
// reset and the absolute sector calls, in their DOS 3.30 forms and the
// forms later versions added for large volumes.
#include <algorithm>
#include <cstring>

#include "dos/dos_internal.h"
#include "drives/drive_table.h"
#include "platform/dos.h"
#include "platform/little_endian.h"

namespace {

// The error word of an absolute sector call on a letter with no drive:
// BIOS status 02h in the high byte, DOS error 01h (unknown unit) in the low.
constexpr DosError SECTOR_UNKNOWN_UNIT = DosError{0x0201};
// The old form of 25h/26h on a volume past 65,535 sectors: BIOS status 02h
// and DOS error 07h (unknown media), as DOS 4 and later refuse it.
constexpr DosError SECTOR_OLD_FORM_REFUSED = DosError{0x0207};

constexpr uint32_t WORD_LIMIT = 0xFFFF;
constexpr uint32_t BIG_CLUSTER_BYTES = 32768;

uint8_t cluster_shift(uint32_t sectors_per_cluster) {
    uint8_t shift = 0;
    while (shift < 31 && (1u << shift) < sectors_per_cluster) shift++;
    return shift;
}

uint16_t word_or_ffff(uint32_t value) { return static_cast<uint16_t>(std::min(value, WORD_LIMIT)); }

// True when every field fits the DOS 3.30 record (bytes 15 and 8 are bytes,
// the others words) and the volume's sectors fit 16-bit numbers.
bool fits_dos330_record(const DriveLayout& l) {
    return l.root_cluster == 0 && l.total_sectors <= WORD_LIMIT && l.bytes_per_sector <= WORD_LIMIT &&
           l.sectors_per_cluster >= 1 && l.sectors_per_cluster <= 256 && l.reserved_sectors <= WORD_LIMIT &&
           l.fat_count <= 255 && l.root_entries <= WORD_LIMIT && l.first_data_sector <= WORD_LIMIT &&
           l.max_cluster <= WORD_LIMIT && l.fat_sectors <= 255 && l.first_root_sector <= WORD_LIMIT;
}

// Bytes 0-14, alike in the DOS 3.30 record and the DOS 4 one.
void put_record_head(const DriveLayout& l, uint8_t drive, uint8_t* out) {
    out[0] = drive;
    out[1] = 0;
    put_le16(out + 2, static_cast<uint16_t>(l.bytes_per_sector));
    out[4] = static_cast<uint8_t>(l.sectors_per_cluster - 1);
    out[5] = cluster_shift(l.sectors_per_cluster);
    put_le16(out + 6, word_or_ffff(l.reserved_sectors));
    out[8] = static_cast<uint8_t>(l.fat_count);
    put_le16(out + 9, word_or_ffff(l.root_entries));
    put_le16(out + 11, word_or_ffff(l.first_data_sector));
    put_le16(out + 13, word_or_ffff(l.max_cluster));
}

void put_extended_record(const DriveLayout& l, uint8_t drive, uint8_t out[DOS_EXT_DPB_BYTES]) {
    std::memset(out, 0, DOS_EXT_DPB_BYTES);
    put_record_head(l, drive, out);
    put_le16(out + 0x0F, l.root_cluster != 0 ? 0 : word_or_ffff(l.fat_sectors));
    put_le16(out + 0x11, word_or_ffff(l.first_root_sector));
    out[0x17] = l.media;
    put_le16(out + 0x1D, word_or_ffff(l.next_free));
    put_le16(out + 0x1F, static_cast<uint16_t>(l.free_clusters));
    put_le16(out + 0x21, static_cast<uint16_t>(l.free_clusters >> 16));
    put_le16(out + 0x23, l.fat_flags);
    put_le16(out + 0x25, l.fsinfo_sector);
    put_le16(out + 0x27, l.backup_boot_sector);
    put_le32(out + 0x29, l.first_data_sector);
    put_le32(out + 0x2D, l.max_cluster);
    put_le32(out + 0x31, l.fat_sectors);
    put_le32(out + 0x35, l.root_cluster);
    put_le32(out + 0x39, l.next_free);
}

// The drive of an absolute sector call (0 = A).
Drive* sector_drive(uint8_t drive) { return drive < 26 ? drive_at(drive) : nullptr; }

// The old form reaches the volumes of at most 65,535 sectors.
bool old_form_reaches(Drive* d) {
    DriveLayout l;
    d->layout(&l);
    return d->dos330_forms() && l.total_sectors <= WORD_LIMIT;
}

}  // namespace

DosError dos_free_space(uint8_t drive, uint16_t* sectors_per_cluster, uint16_t* free_clusters,
                        uint16_t* bytes_per_sector, uint16_t* total_clusters) {
    dos_enter();
    Drive* d = drive_by_number(drive, nullptr);
    if (!d) return DosError::invalid_drive_word;
    uint32_t spc = 0, free = 0, bps = 0, total = 0;
    d->free_space(&spc, &free, &bps, &total);
    if (!d->dos330_forms() || spc > WORD_LIMIT || bps > WORD_LIMIT || free > WORD_LIMIT || total > WORD_LIMIT) {
        // Counted again in clusters of 32 KB, as many as 16 bits hold.
        uint64_t cluster = static_cast<uint64_t>(spc) * bps;
        uint64_t big_free = static_cast<uint64_t>(free) * cluster / BIG_CLUSTER_BYTES;
        uint64_t big_total = static_cast<uint64_t>(total) * cluster / BIG_CLUSTER_BYTES;
        spc = bps != 0 ? BIG_CLUSTER_BYTES / bps : 64;
        free = static_cast<uint32_t>(std::min<uint64_t>(big_free, WORD_LIMIT));
        total = static_cast<uint32_t>(std::min<uint64_t>(big_total, WORD_LIMIT));
    }
    *sectors_per_cluster = static_cast<uint16_t>(spc);
    *free_clusters = static_cast<uint16_t>(free);
    *bytes_per_sector = static_cast<uint16_t>(bps);
    *total_clusters = static_cast<uint16_t>(total);
    return DosError::ok;
}

DosError dos_extended_free_space(uint8_t drive, uint32_t* sectors_per_cluster, uint32_t* bytes_per_sector,
                                 uint32_t* free_clusters, uint32_t* total_clusters) {
    dos_enter();
    Drive* d = drive_by_number(drive, nullptr);
    if (!d) return DosError::bad_drive;
    d->free_space(sectors_per_cluster, free_clusters, bytes_per_sector, total_clusters);
    return DosError::ok;
}

DosError dos_drive_params(uint8_t drive, uint8_t out[18]) {
    dos_enter();
    int index = 0;
    Drive* d = drive_by_number(drive, &index);
    if (!d) return DosError::invalid_drive_byte;  // the caller's record stays as it was
    DriveLayout l;
    d->layout(&l);
    if (!d->dos330_forms() || !fits_dos330_record(l)) return DosError::invalid_drive_byte;
    put_record_head(l, static_cast<uint8_t>(index), out);
    out[15] = static_cast<uint8_t>(l.fat_sectors);
    put_le16(out + 16, static_cast<uint16_t>(l.first_root_sector));
    return DosError::ok;
}

DosError dos_extended_drive_params(uint8_t drive, uint8_t out[DOS_EXT_DPB_BYTES]) {
    dos_enter();
    int index = 0;
    Drive* d = drive_by_number(drive, &index);
    if (!d) return DosError::bad_drive;
    DriveLayout l;
    d->layout(&l);
    put_extended_record(l, static_cast<uint8_t>(index), out);
    return DosError::ok;
}

DosError dos_ioctl_remote(uint8_t drive, uint16_t* attributes) {
    dos_enter();
    Drive* d = drive_by_number(drive, nullptr);
    if (!d) return DosError::bad_drive;
    *attributes = d->ioctl_attributes();
    return DosError::ok;
}

void dos_disk_reset() {
    dos_enter();
    drive_table_flush_all();
}

DosError dos_absolute_read(uint8_t drive, FirstSector first, SectorCount count, std::span<uint8_t> buffer) {
    dos_enter();
    Drive* d = sector_drive(drive);
    if (!d) return SECTOR_UNKNOWN_UNIT;
    if (!old_form_reaches(d)) return SECTOR_OLD_FORM_REFUSED;
    return d->read_sectors(first.number, count.number, buffer);
}

DosError dos_absolute_write(uint8_t drive, FirstSector first, SectorCount count, std::span<const uint8_t> buffer) {
    dos_enter();
    Drive* d = sector_drive(drive);
    if (!d) return SECTOR_UNKNOWN_UNIT;
    if (!old_form_reaches(d)) return SECTOR_OLD_FORM_REFUSED;
    return d->write_sectors(first.number, count.number, buffer);
}

DosError dos_absolute_read_long(uint8_t drive, FirstSector first, SectorCount count, std::span<uint8_t> buffer) {
    dos_enter();
    Drive* d = sector_drive(drive);
    if (!d) return SECTOR_UNKNOWN_UNIT;
    return d->read_sectors(first.number, count.number, buffer);
}

DosError dos_absolute_write_long(uint8_t drive, FirstSector first, SectorCount count, std::span<const uint8_t> buffer) {
    dos_enter();
    Drive* d = sector_drive(drive);
    if (!d) return SECTOR_UNKNOWN_UNIT;
    return d->write_sectors(first.number, count.number, buffer);
}
