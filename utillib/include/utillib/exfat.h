// exFAT below the file system, for RX and KZ: the volume's geometry from
// its boot region (main, or the backup when the main one fails its
// checksum), the allocation bitmap and the FAT read and changed through
// windows (so that a large volume's bitmap and FAT are never held whole),
// the volume's own root entries and its up-case table, whole directories
// with the clusters they lie in, and the entry sets of files with their
// checksums and names.  Every access goes through read_sectors and
// write_sectors of utillib/disk.h, sector numbers relative to the volume.
//
// It is not a file system: it creates no file and follows no path; the
// walk from a DOS path to a directory is exfat_paths.h's.  The boot region
// is only ever read.  The on-disk format it reads (fields, entry types,
// checksums) is platform/exfat_format.h's, the one the exFAT drive reads.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/exfat_format.h"
#include "utillib/disk.h"

// The geometry of an exFAT volume, in sectors of the volume.
struct ExfatLayout {
    uint32_t bytes_per_sector;     // 512 to 4,096
    uint32_t sectors_per_cluster;  // up to 32 MB a cluster
    uint32_t cluster_bytes;
    uint64_t volume_sectors;
    uint32_t fat_offset;     // the first sector of FAT 0
    uint32_t fat_length;     // sectors of one FAT
    uint8_t fat_count;       // 1, or 2 (the second for transactions)
    uint8_t active_fat;      // the FAT and bitmap in use: 0 or 1
    uint32_t heap_offset;    // the first sector of cluster 2
    uint32_t cluster_count;  // clusters 2 .. cluster_count + 1
    uint32_t root_cluster;
};

// The highest cluster number.
inline uint32_t exfat_max_cluster(const ExfatLayout& g) { return g.cluster_count + 1; }
inline bool exfat_cluster_in_volume(const ExfatLayout& g, uint64_t cluster) {
    return cluster >= 2 && cluster <= exfat_max_cluster(g);
}
inline uint64_t exfat_cluster_sector(const ExfatLayout& g, uint32_t cluster) {
    return g.heap_offset + static_cast<uint64_t>(cluster - 2) * g.sectors_per_cluster;
}

// 1 when `sector0` (512 bytes at least) is an exFAT boot sector by its name.
int boot_sector_is_exfat(const uint8_t* sector0);

// The geometry from a boot sector: 0, or 1 when its fields do not describe
// a volume of `volume_sectors` sectors (0: not known) that can be used.
[[nodiscard]] int exfat_layout_from_boot(const uint8_t* sector0, uint32_t bytes_per_sector, ExfatLayout* geometry);

// What the drive holds: 0 no exFAT volume (or no drive), 1 an exFAT volume
// whose geometry `geometry` now has, 2 an exFAT volume whose boot regions
// are both unusable.  Reads the boot region of the drive (its sector size
// from the drive's layout).
[[nodiscard]] int exfat_probe(char letter, ExfatLayout* geometry);

// ---- Windows over the bitmap and the FAT ----

// A run of sectors of the volume.
struct SectorExtent {
    uint64_t first;
    uint32_t count;
};

// Part of the volume seen as one run of bytes (the FAT, or the bitmap in
// the clusters it lies in), read through windows of REGION_WINDOW_BYTES,
// at most REGION_WINDOW_SLOTS of them in memory.  A change marks the
// sectors it touched; region_flush writes them.
constexpr uint32_t REGION_WINDOW_BYTES = 64 * 1024;
constexpr uint32_t REGION_WINDOW_SLOTS = 64;

struct RegionWindow {
    uint64_t window;                 // which window it holds, or UINT64_MAX
    uint64_t used;                   // when it was last used
    uint32_t dirty_low, dirty_high;  // changed sectors [low, high) within the window; low == high: none
    std::vector<uint8_t> bytes;
};

struct ExfatRegion {
    uint8_t drive;
    uint32_t bytes_per_sector;
    std::vector<SectorExtent> extents;  // in the order the region's bytes lie
    uint64_t bytes;                     // the region's size
    uint32_t window_sectors;
    std::vector<RegionWindow> slots;
    uint64_t clock;
    size_t last;        // the slot met last
    bool failed;        // a read or a write failed
    bool write_failed;  // a write failed since the last region_flush
};

// `slots` windows at most in memory (REGION_WINDOW_SLOTS; tests take fewer).
void region_init(ExfatRegion* region, uint8_t drive, uint32_t bytes_per_sector, std::vector<SectorExtent> extents,
                 uint64_t bytes, uint32_t slots = REGION_WINDOW_SLOTS);
// The byte at `offset` (below region.bytes) for reading, or for a change
// (which marks its sector): nullptr when its window cannot be read.
[[nodiscard]] const uint8_t* region_byte(ExfatRegion* region, uint64_t offset);
[[nodiscard]] uint8_t* region_byte_for_change(ExfatRegion* region, uint64_t offset);
// Writes every changed sector: 0, or 1 when a write failed (also the write of
// a changed window whose slot was taken for another since the last flush).
[[nodiscard]] int region_flush(ExfatRegion* region);
// Moves `count` sectors of the region from its sector `first` on, past the
// windows: 0, or 1 when a call failed or the buffer holds fewer sectors
// (then nothing is moved).
[[nodiscard]] int region_read_sectors(const ExfatRegion& region, uint64_t first, uint32_t count,
                                      std::span<uint8_t> into);
[[nodiscard]] int region_write_sectors(const ExfatRegion& region, uint64_t first, uint32_t count,
                                       std::span<const uint8_t> from);
// The extents of the clusters of a chain, those that follow each other as one.
std::vector<SectorExtent> exfat_cluster_extents(const ExfatLayout& geometry, const std::vector<uint32_t>& clusters);

// ---- The volume ----

struct ExfatVolumeInfo {
    char letter;
    uint8_t drive;  // letter - 'A'
    ExfatLayout geometry;
    uint32_t bitmap_cluster;  // the bitmap in use
    uint64_t bitmap_bytes;
    uint32_t upcase_cluster;
    uint64_t upcase_bytes;
    uint32_t upcase_checksum;
    std::vector<uint8_t> upcase_raw;   // the table as stored
    std::vector<uint16_t> upcase;      // 65,536 units: the up-case of each
    std::vector<uint8_t> own_entries;  // the root's bitmap, up-case, label and GUID entries, in root order
    ExfatRegion bitmap;
    ExfatRegion fat;  // the FAT in use
};

// Opens the volume on the drive for the tools below the file system: its
// geometry, its bitmap and up-case table found in the root directory, the
// up-case table read and checked.  0; 1 when the boot region gives no
// usable geometry; 2 when the geometry is there (and `volume` holds it, with
// its drive and FAT) but the root directory, the bitmap or the up-case table
// cannot be read or makes no sense.
[[nodiscard]] int exfat_open(char letter, ExfatVolumeInfo* volume);

// The FAT entry of a cluster (EXFAT_FAT_END for a number outside the
// volume or an entry that cannot be read), and its change.
uint32_t exfat_fat_get(ExfatVolumeInfo* volume, uint32_t cluster);
// The bitmap bit of a cluster: 1 used (also for a number outside the
// volume, or a bit that cannot be read), 0 free; and its change.
int exfat_cluster_used(ExfatVolumeInfo* volume, uint32_t cluster);
void exfat_mark_used(ExfatVolumeInfo* volume, uint32_t cluster);
// The highest free cluster at or below `from`, or 0 when there is none.
uint32_t exfat_free_at_or_below(ExfatVolumeInfo* volume, uint32_t from);

// The clusters of a chain from `first`, as many as `limit` at most, while
// each lies in the volume and none repeats the one before: false when the
// chain leaves the volume or does not end within `limit`.
[[nodiscard]] bool exfat_chain(ExfatVolumeInfo* volume, uint32_t first, uint64_t limit,
                               std::vector<uint32_t>* clusters);

// ---- Directories and entry sets ----

// A whole directory in memory and the clusters it was read from.
struct ExfatDirectory {
    uint32_t first_cluster;
    std::vector<uint32_t> clusters;
    std::vector<uint8_t> bytes;
};

// The largest directory read (exFAT allows 256 MB; more than this is taken
// as unreadable rather than held in memory).
constexpr uint64_t EXFAT_DIRECTORY_LIMIT = 32u << 20;

// Reads a directory: its chain from `first` (contiguous for `contiguous_bytes`
// when the stream says there is no chain; 0 follows the FAT).  0, or 1 when
// a read fails or the chain is broken.
[[nodiscard]] int exfat_read_directory(ExfatVolumeInfo* volume, uint32_t first, uint64_t contiguous_bytes,
                                       ExfatDirectory* directory);
// Writes the sectors of the directory that hold bytes [offset, offset + count).
// 0, or 1 when a write failed.
[[nodiscard]] int exfat_write_directory_bytes(ExfatVolumeInfo* volume, const ExfatDirectory& directory, uint64_t offset,
                                              uint32_t count);

// An entry set of a file or directory as found in a directory.
struct ExfatEntrySet {
    uint64_t offset;  // of its file entry in the directory
    uint32_t entries;
    uint16_t attributes;
    uint32_t modified;  // DOS date in the high word, time in the low
    uint8_t flags;      // the stream's: bit 0 allocation possible, bit 1 no FAT chain
    uint32_t first_cluster;
    uint64_t data_length;
    std::u16string name;
};
constexpr uint16_t EXFAT_ATTR_DIRECTORY = 0x10;

// The set whose file entry is at `offset` of the directory: 1 when it is a
// whole set (its secondaries a stream and enough names) with in-use bits
// all set (`erased` false) or all clear (`erased` true) and a checksum that
// holds (and, erased, a valid length within its length), with `set`
// filled; else 0.
[[nodiscard]] int exfat_entry_set_at(const ExfatDirectory& directory, uint64_t offset, bool erased, ExfatEntrySet* set);

// The name in code page 437, '?' for each character it lacks.
std::string exfat_name_as_cp437(const std::u16string& name);
// The name in UTF-8 (as the drives name files to the alias rule).
std::string exfat_name_as_utf8(const std::u16string& name);
// The name with each unit up-cased by the volume's table.
std::u16string exfat_upcased(const ExfatVolumeInfo& volume, const std::u16string& name);
