// The BPB of a boot sector: the layout it gives (FAT12, FAT16 and FAT32)
// and the limits an image drive refuses.
#include <gtest/gtest.h>

#include <vector>

#include "fat/fat_layout.h"
#include "fat/partition_table.h"

namespace {

// The defaults describe a 1.44 MB floppy. The test tables fill the first eight fields by position,
// so their order must stay as it is; a new field belongs after total32.
struct Bpb {
    uint32_t bytes_per_sector = 512;
    uint32_t sectors_per_cluster = 1;
    uint32_t reserved = 1;
    uint32_t fats = 2;
    uint32_t root_entries = 224;
    uint32_t total16 = 2880;
    uint32_t fat_sectors = 9;
    uint32_t total32 = 0;
    // FAT32: used when fat_sectors is 0.
    uint32_t fat32_sectors = 0;
    uint32_t root_cluster = 2;
    uint32_t flags = 0;
    uint32_t version = 0;
};

// A FAT32 boot sector: 32 reserved sectors, two FATs of `fat32_sectors`.
Bpb fat32(uint32_t sectors_per_cluster, uint32_t total, uint32_t fat32_sectors) {
    // The three zeros are root_entries, total16 and fat_sectors. A zero fat_sectors makes
    // boot_sector() write the FAT32 fields as well.
    Bpb b{512, sectors_per_cluster, 32, 2, 0, 0, 0, total};
    b.fat32_sectors = fat32_sectors;
    return b;
}

// Builds a 512-byte sector in memory whatever bytes_per_sector says; that figure is only stored in
// the BPB, so cases with larger or refused sector sizes need no larger buffer.
std::vector<uint8_t> boot_sector(const Bpb& b) {
    std::vector<uint8_t> s(512, 0);
    s[0] = 0xEB;
    s[1] = 0x3C;
    s[2] = 0x90;
    // Stores the low byte first and drops everything above 16 bits, so 32-bit fields are written
    // as two halves.
    auto put16 = [&](int at, uint32_t v) {
        s[at] = static_cast<uint8_t>(v);
        s[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    put16(11, b.bytes_per_sector);
    s[13] = static_cast<uint8_t>(b.sectors_per_cluster);
    put16(14, b.reserved);
    s[16] = static_cast<uint8_t>(b.fats);
    put16(17, b.root_entries);
    put16(19, b.total16);
    s[21] = 0xF0;
    put16(22, b.fat_sectors);
    put16(32, b.total32 & 0xFFFF);
    put16(34, b.total32 >> 16);
    // The FAT32 fields share their offsets with other data on FAT12 and FAT16, so they are written
    // only when the 16-bit FAT size is 0. The "no FAT size" case comes through here too and stores
    // 0 as the 32-bit size, leaving both sizes empty.
    if (b.fat_sectors == 0) {
        put16(36, b.fat32_sectors & 0xFFFF);
        put16(38, b.fat32_sectors >> 16);
        put16(40, b.flags);
        put16(42, b.version);
        put16(44, b.root_cluster & 0xFFFF);
        put16(46, b.root_cluster >> 16);
        // Sector 1 holds FSInfo and sector 6 the backup boot sector, the usual places on FAT32.
        put16(48, 1);
        put16(50, 6);
    }
    s[510] = 0x55;
    s[511] = 0xAA;
    return s;
}

TEST(FatLayout, ReadsTheLayoutOfUsualVolumes) {
    struct {
        const char* what;
        Bpb bpb;
        // The floppy shows how the figures arise: the root starts at 1 + 2 * 9 = 19, its 224
        // entries of 32 bytes take 14 sectors, so data starts at 33 and 2880 - 33 = 2847 clusters
        // remain. A rest smaller than a cluster is dropped: with 4 KB sectors (8000 - 9) / 8 gives
        // 998. On FAT32 the root lies in the data area, so both first sectors are equal.
        uint32_t first_root, first_data, clusters;
        uint32_t bits;
    } cases[] = {
        {"1.44 MB floppy", {512, 1, 1, 2, 224, 2880, 9, 0}, 19, 33, 2847, 12},
        {"360 KB floppy", {512, 2, 1, 2, 112, 720, 2, 0}, 5, 12, 354, 12},
        {"4,078 clusters", {512, 1, 1, 2, 512, 4135, 12, 0}, 25, 57, 4078, 12},
        {"4,085 clusters", {512, 1, 1, 2, 512, 4150, 16, 0}, 33, 65, 4085, 16},
        {"65,535 sectors", {512, 2, 4, 2, 512, 65535, 128, 0}, 260, 292, 32621, 16},
        {"size in the 32-bit field", {512, 4, 1, 2, 512, 0, 64, 40000}, 129, 161, 9959, 16},
        {"4 KB sectors", {4096, 8, 1, 2, 512, 8000, 2, 0}, 5, 9, 998, 12},
        {"32 KB clusters", {512, 64, 1, 2, 512, 65535, 4, 0}, 9, 41, 1023, 12},
        {"65,536 sectors", {512, 4, 1, 2, 512, 0, 64, 65536}, 129, 161, 16343, 16},
        {"a FAT of 256 sectors", {512, 1, 1, 2, 512, 65535, 256, 0}, 513, 545, 64990, 16},
        {"2 GB FAT16", {512, 64, 4, 2, 512, 0, 256, 4194084}, 516, 548, 65524, 16},
        {"65,525 clusters FAT32", fat32(1, 32 + 2 * 513 + 65525, 513), 1058, 1058, 65525, 32},
        {"2 TiB FAT32", fat32(64, 0xFFFFFFFF, 524161), 1048354, 1048354, 67092483, 32},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> s = boot_sector(c.bpb);
        EXPECT_TRUE(looks_like_boot_sector(s.data(), s.size())) << c.what;
        FatLayout l{};
        std::string reason;
        // The layout is checked only after a successful read; a failure prints the reason and ends
        // the test.
        ASSERT_TRUE(read_fat_layout(s.data(), s.size(), &l, &reason)) << c.what << ": " << reason;
        EXPECT_EQ(l.first_root_sector, c.first_root) << c.what;
        EXPECT_EQ(l.first_data_sector, c.first_data) << c.what;
        EXPECT_EQ(l.cluster_count, c.clusters) << c.what;
        // Clusters are numbered from 2, so the last one is the count plus 1.
        EXPECT_EQ(l.max_cluster, c.clusters + 1) << c.what;
        EXPECT_EQ(l.fat_bits, c.bits) << c.what;
    }
}

TEST(FatLayout, RefusesVolumesBeyondTheLimits) {
    struct {
        const char* what;
        Bpb bpb;
        // The reason is compared word for word, including the commas in large numbers. Each volume
        // is built to hit one limit: for 4,079 clusters the FATs and root end at 1 + 24 + 32 = 57,
        // and 4136 - 57 = 4079.
        const char* reason;
    } cases[] = {
        {"256-byte sectors", {256, 1, 1, 2, 224, 2880, 9, 0}, "sectors of 256 bytes (512 to 4,096 are usable)"},
        {"8 KB sectors", {8192, 1, 1, 2, 224, 2880, 9, 0}, "sectors of 8,192 bytes (512 to 4,096 are usable)"},
        {"no sectors per cluster", {512, 0, 1, 2, 224, 2880, 9, 0}, "invalid number of sectors per cluster (0)"},
        {"3 sectors per cluster", {512, 3, 1, 2, 224, 2880, 9, 0}, "invalid number of sectors per cluster (3)"},
        {"64 KB clusters", {512, 128, 1, 2, 224, 2880, 9, 0}, "clusters of 65,536 bytes (at most 32 KB)"},
        {"no FAT size",
         {512, 8, 32, 2, 0, 0, 0, 200000},
         "no FAT size in the boot sector (not a FAT volume, or a damaged one)"},
        {"no root directory",
         {512, 1, 1, 2, 0, 2880, 9, 0},
         "a FAT12 or FAT16 boot sector without root directory entries (a damaged boot sector)"},
        {"no reserved sectors", {512, 1, 0, 2, 224, 2880, 9, 0}, "no reserved sectors before the FAT"},
        {"no FAT copies", {512, 1, 1, 0, 224, 2880, 9, 0}, "no FAT copies"},
        {"65,525 clusters in FAT16 form",
         {512, 1, 1, 2, 512, 0, 256, 65525 + 545},
         "65,525 clusters (FAT16 holds at most 65,524)"},
        {"65,524 clusters in FAT32 form", fat32(1, 32 + 2 * 513 + 65524, 513),
         "65,524 clusters in a FAT32 boot sector (FAT32 takes at least 65,525)"},
        {"no data area", {512, 1, 1, 2, 224, 33, 9, 0}, "no room for data clusters (volume of 33 sectors)"},
        {"4,079 clusters", {512, 1, 1, 2, 512, 4136, 12, 0}, "4,079 clusters (4,079 to 4,084 give no safe FAT width)"},
        {"4,084 clusters", {512, 1, 1, 2, 512, 4149, 16, 0}, "4,084 clusters (4,079 to 4,084 give no safe FAT width)"},
        {"FAT too small", {512, 1, 1, 2, 224, 2880, 2, 0}, "FAT of 2 sectors is too small for 2,861 clusters"},
        {"size 0", {512, 1, 1, 2, 224, 0, 9, 0}, "no room for data clusters (volume of 0 sectors)"},
    };
    // The variants below start from a volume of 2,000,000 sectors, 8 per cluster, and change one
    // thing each. With FATs of 2,000 sectors its data starts at 4032, which leaves 249,496
    // clusters, the last being 249,497.
    Bpb version = fat32(8, 2000000, 2000);
    version.version = 0x0100;
    Bpb root = fat32(8, 2000000, 2000);
    root.root_cluster = 1;
    Bpb active = fat32(8, 2000000, 2000);
    // Bit 7 turns mirroring off and the low four bits name the active copy. Copies count from 0,
    // so with two of them only 0 and 1 exist.
    active.flags = 0x82;  // no mirroring, copy 2 of 2 active
    // 1,900 sectors hold 243,200 entries of 4 bytes, fewer than the 249,521 clusters need. The
    // smaller FATs also leave room for a few more clusters than the other variants have.
    Bpb small_fat = fat32(8, 2000000, 1900);
    Bpb fixed_root = fat32(8, 2000000, 2000);
    fixed_root.root_entries = 512;
    struct {
        const char* what;
        Bpb bpb;
        const char* reason;
    } fat32_cases[] = {
        {"FAT32 version 1.0", version, "FAT32 version 1.0 (only 0.0 is known)"},
        {"root at cluster 1", root, "root directory at cluster 1 (clusters are 2 to 249,497)"},
        {"a fixed root", fixed_root, "a FAT32 boot sector with a fixed root directory (a damaged boot sector)"},
        {"no such active FAT", active, "active FAT 2 of 2 copies"},
        {"FAT32 too small", small_fat, "FAT of 1,900 sectors is too small for 249,521 clusters"},
        {"too many clusters", fat32(1, 0xFFFFFFFF, 4194304),
         "4,286,578,655 clusters (FAT32 holds at most 268,435,445)"},
    };
    for (const auto& c : fat32_cases) {
        std::vector<uint8_t> s = boot_sector(c.bpb);
        FatLayout l{};
        std::string reason;
        EXPECT_FALSE(read_fat_layout(s.data(), s.size(), &l, &reason)) << c.what;
        EXPECT_EQ(reason, c.reason) << c.what;
    }
    for (const auto& c : cases) {
        std::vector<uint8_t> s = boot_sector(c.bpb);
        FatLayout l{};
        std::string reason;
        EXPECT_FALSE(read_fat_layout(s.data(), s.size(), &l, &reason)) << c.what;
        EXPECT_EQ(reason, c.reason) << c.what;
    }
    std::string reason;
    FatLayout l{};
    // A buffer too short for a boot sector must be refused; the wording of that reason is left
    // open.
    std::vector<uint8_t> short_sector(100, 0);
    EXPECT_FALSE(read_fat_layout(short_sector.data(), short_sector.size(), &l, &reason));
}

TEST(FatLayout, TellsBootSectorsFromPartitionTables) {
    std::vector<uint8_t> mbr(512, 0);
    // The table starts at byte 446 with 16 bytes an entry: the type at 4, the first sector at 8
    // and the sector count at 12, low byte first. FF FF at 12 therefore reads as 65,535 sectors.
    mbr[446 + 4] = 0x06;
    mbr[446 + 8] = 63;
    mbr[446 + 12] = 0xFF;
    mbr[446 + 13] = 0xFF;
    mbr[446 + 16 + 4] = 0x83;
    mbr[446 + 16 + 8] = 1;
    mbr[446 + 16 + 12] = 1;
    mbr[510] = 0x55;
    mbr[511] = 0xAA;
    // A partition table carries the same 55 AA at its end as a boot sector, so the signature alone
    // must not be enough to take it for one.
    EXPECT_FALSE(looks_like_boot_sector(mbr.data(), mbr.size()));
    PartitionEntry e[4];
    ASSERT_TRUE(read_partition_table(mbr.data(), mbr.size(), e));
    EXPECT_EQ(e[0].type, 0x06);
    EXPECT_EQ(e[0].first, 63u);
    EXPECT_EQ(e[0].sectors, 65535u);
    EXPECT_EQ(e[1].type, 0x83);
    EXPECT_TRUE(is_fat_partition_type(0x01));
    EXPECT_TRUE(is_fat_partition_type(0x0E));
    EXPECT_TRUE(is_fat_partition_type(0x0B));
    EXPECT_TRUE(is_fat_partition_type(0x0C));
    EXPECT_FALSE(is_fat_partition_type(0x07));
    EXPECT_FALSE(is_fat_partition_type(0x83));

    mbr[446] = 0x12;  // no boot flag value a table holds
    EXPECT_FALSE(read_partition_table(mbr.data(), mbr.size(), e));
    // A valid flag goes back in first, so that only the broken signature can cause the next
    // refusal.
    mbr[446] = 0x80;
    mbr[511] = 0;
    EXPECT_FALSE(read_partition_table(mbr.data(), mbr.size(), e));
}

}  // namespace
