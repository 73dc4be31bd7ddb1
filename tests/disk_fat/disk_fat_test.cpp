// The utilities' disk and FAT code: the drive layout and drive checks,
// absolute sectors, FAT entries of both widths, whole directories and the
// walk that finds a directory, over a memory disk and over real images.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <unistd.h>
#include <vector>

#include "dos/console.h"
#include "platform/dos.h"
#include "platform/little_endian.h"
#include "dos/dos_internal.h"
#include "drives/drive_table.h"
#include "dos/machine_select.h"
#include "fat/image_drive.h"
#include "utillib/disk.h"
#include "utillib/fat.h"
#include "utillib/frame.h"
#include "utility_disk_test.h"
#include "utillib/paths.h"

namespace {

struct Transfer {
    bool write;
    uint32_t first;
    uint32_t count;
};

// A disk in memory behind the drive interface: its drive parameter block,
// its IOCTL answer, sectors that fail, and a record of every transfer.
class MemoryDisk : public SectorOnlyDrive {
public:
    MemoryDisk(const DriveParams& params, uint32_t sectors) : params_(params) {
        bytes.assign(static_cast<size_t>(sectors) * params.bytes_per_sector, 0);
    }

    void layout(DriveLayout* out) override {
        *out = DriveLayout{};
        out->bytes_per_sector = params_.bytes_per_sector;
        out->sectors_per_cluster = params_.cluster_mask + 1u;
        out->reserved_sectors = params_.first_fat_sector;
        out->fat_count = params_.fat_count;
        out->root_entries = params_.root_entries;
        out->first_data_sector = params_.first_data_sector;
        out->max_cluster = params_.max_cluster;
        out->fat_sectors = params_.fat_sectors;
        out->first_root_sector = params_.first_root_sector;
        out->total_sectors = static_cast<uint32_t>(bytes.size() / params_.bytes_per_sector);
        if (params_.root_cluster != 0) {
            out->root_entries = 0;
            out->root_cluster = params_.root_cluster;
            out->fat_flags = params_.fat_flags;
            out->fsinfo_sector = params_.fsinfo_sector;
            out->backup_boot_sector = params_.backup_boot_sector;
        }
    }
    uint16_t ioctl_attributes() const override {
        ioctl_calls++;
        return ioctl_word;
    }
    DosError read_sectors(uint32_t first, uint32_t count, std::span<uint8_t> buffer) override {
        transfers.push_back({false, first, count});
        if (static_cast<size_t>(count) * params_.bytes_per_sector > buffer.size()) return DosError{0x0408};
        return move(first, count, buffer.data(), nullptr);
    }
    DosError write_sectors(uint32_t first, uint32_t count, std::span<const uint8_t> buffer) override {
        transfers.push_back({true, first, count});
        if (static_cast<size_t>(count) * params_.bytes_per_sector > buffer.size()) return DosError{0x0408};
        return move(first, count, nullptr, buffer.data());
    }
    int flush() override { return 0; }

    uint8_t* sector(uint32_t n) { return bytes.data() + static_cast<size_t>(n) * params_.bytes_per_sector; }

    std::vector<uint8_t> bytes;
    std::vector<uint32_t> failing;
    std::vector<Transfer> transfers;
    uint16_t ioctl_word = 0;
    mutable int ioctl_calls = 0;

private:
    DosError move(uint32_t first, uint32_t count, void* into, const void* from) {
        uint32_t bps = params_.bytes_per_sector;
        for (uint32_t s = first; s < first + count; s++) {
            bool bad = (static_cast<size_t>(s) + 1) * bps > bytes.size();
            for (uint32_t f : failing) {
                bad = bad || f == s;
            }
            if (bad) {
                return DosError{0x0408};
            }
            uint8_t* at = sector(s);
            if (into != nullptr) {
                memcpy(static_cast<uint8_t*>(into) + static_cast<size_t>(s - first) * bps, at, bps);
            } else {
                memcpy(at, static_cast<const uint8_t*>(from) + static_cast<size_t>(s - first) * bps, bps);
            }
        }
        return DosError::ok;
    }

    DriveParams params_;
};

// A 1.44 MB floppy's layout: FAT12, 9-sector FATs from sector 1, 14 root
// sectors from 19, data from 33, clusters 2 .. 2848.
DriveParams floppy() {
    DriveParams p{};
    p.bytes_per_sector = 512;
    p.cluster_mask = 0;
    p.first_fat_sector = 1;
    p.fat_count = 2;
    p.root_entries = 224;
    p.first_data_sector = 33;
    p.max_cluster = 2848;
    p.fat_sectors = 9;
    p.first_root_sector = 19;
    return p;
}

class DiskFat : public ::testing::Test {
protected:
    void SetUp() override {
        utility_test_start();
        release_fat();
        read_attempts = 1;
    }

    void TearDown() override {
        release_fat();
        fat_window_slots = FAT_WINDOW_SLOTS;
        drive_table_clear();
        dos_reset(2);
    }

    // Puts a memory disk in as drive A: and makes it the current drive.
    MemoryDisk* mount(const DriveParams& params, uint32_t sectors) {
        auto disk = std::make_unique<MemoryDisk>(params, sectors);
        MemoryDisk* raw = disk.get();
        drive_table_set(0, std::move(disk));
        dos_reset(0);
        return raw;
    }

    // A FAT in memory without a disk, for the entry arithmetic.
    void fat_in_memory(uint16_t max_cluster, std::vector<uint8_t>* buffer) {
        params_ = floppy();
        params_.max_cluster = max_cluster;
        fat_table.params = &params_;
        fat_table.buffer = buffer->data();
        fat_table.buffer_bytes = static_cast<uint32_t>(buffer->size());
        fat_table.state = FatState::loaded;
    }

    void forget_memory_fat() {
        fat_table.params = nullptr;
        fat_table.buffer = nullptr;
        fat_table.buffer_bytes = 0;
        fat_table.state = FatState::none;
    }

    DriveParams params_{};
};

TEST_F(DiskFat, TwelveBitEntriesAsTheFatStoresThem) {
    std::vector<uint8_t> fat(9 * 512, 0);
    fat_in_memory(2848, &fat);
    // Entries 2 and 3 share bytes 3-5: 0FF7h and 0FFFh; 4 and 5: 0FEFh and 0123h.
    const uint8_t stored[] = {0xF7, 0xFF, 0xFF, 0xEF, 0x3F, 0x12};
    memcpy(fat.data() + 3, stored, sizeof stored);
    EXPECT_EQ(fat_get(2), 0xFFF7);
    EXPECT_EQ(fat_get(3), 0xFFFF);
    EXPECT_EQ(fat_get(4), 0x0FEF);
    EXPECT_EQ(fat_get(5), 0x0123);

    memset(fat.data(), 0, fat.size());
    fat[4] = 0x0A;  // the low half of byte 4 belongs to entry 2
    fat_set(3, 0xFFFF);
    EXPECT_EQ(fat[4], 0xFA);
    EXPECT_EQ(fat[5], 0xFF);
    EXPECT_EQ(fat_table.state, FatState::changed);
    fat[4] = 0xB0;  // the high half of byte 4 belongs to entry 3
    fat_set(2, 0x0123);
    EXPECT_EQ(fat[3], 0x23);
    EXPECT_EQ(fat[4], 0xB1);
    forget_memory_fat();
}

TEST_F(DiskFat, TheWidthFollowsTheHighestClusterNumber) {
    std::vector<uint8_t> fat(16 * 512, 0);
    fat[2 * 10] = 0x34;  // as a 16-bit FAT: entry 10 = 1234h
    fat[2 * 10 + 1] = 0x12;
    struct {
        uint16_t max_cluster;
        uint16_t entry_10;
    } cases[] = {{4079, 0x0000}, {4080, 0x1234}, {65524, 0x1234}};
    for (const auto& c : cases) {
        fat_in_memory(c.max_cluster, &fat);
        EXPECT_EQ(fat_get(10), c.entry_10) << c.max_cluster;
    }
    // 16-bit entries are whole words.
    fat_in_memory(4080, &fat);
    fat_set(11, 0xFFF8);
    EXPECT_EQ(fat[22], 0xF8);
    EXPECT_EQ(fat[23], 0xFF);
    forget_memory_fat();
}

TEST_F(DiskFat, NumbersOutsideTheTableEndAChain) {
    std::vector<uint8_t> fat(512, 0x11);
    fat_in_memory(2848, &fat);  // max_cluster beyond what the buffer holds
    for (uint16_t cluster : {0, 1, 2849, 400, 65535}) {
        EXPECT_EQ(fat_get(cluster), 0xFFFF) << cluster;
    }
    fat_set(400, 0);
    fat_set(1, 0);
    EXPECT_EQ(fat_table.state, FatState::loaded);
    EXPECT_EQ(std::count(fat.begin(), fat.end(), 0x11), 512);
    forget_memory_fat();
    EXPECT_EQ(fat_get(2), 0xFFFF);  // no FAT in memory
}

TEST_F(DiskFat, ClusterToSector) {
    DriveParams p = floppy();
    p.cluster_mask = 3;
    struct {
        uint16_t cluster, sector;
    } cases[] = {{0, 0}, {1, 0}, {2, 33}, {3, 37}, {2848, 33 + 2846 * 4}, {2849, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(cluster_to_sector(p, c.cluster), c.sector) << c.cluster;
    }
    // 16-bit arithmetic: a sector number past 65,535 wraps.
    p.max_cluster = 65000;
    EXPECT_EQ(cluster_to_sector(p, 20000), static_cast<uint16_t>(19998 * 4 + 33));
}

TEST_F(DiskFat, LoadFatChecksTheLayout) {
    struct {
        const char* what;
        uint8_t fat_count;
        uint16_t first_fat, first_root, first_data;
        int result;
    } cases[] = {
        // clang-format off
        {"usual", 2, 1, 19, 33, 0},       {"one FAT", 1, 1, 10, 24, 0},     {"nine FATs", 9, 1, 82, 96, 0},
        {"no FAT", 0, 1, 19, 33, 1},      {"ten FATs", 10, 1, 91, 105, 1},  {"no reserved", 2, 0, 18, 32, 1},
        {"root before FAT", 2, 19, 1, 33, 1}, {"data before root", 2, 1, 33, 19, 1},
    };
    // clang-format on
    for (const auto& c : cases) {
        DriveParams p = floppy();
        p.fat_count = c.fat_count;
        p.first_fat_sector = c.first_fat;
        p.first_root_sector = c.first_root;
        p.first_data_sector = c.first_data;
        MemoryDisk* disk = mount(p, 2880);
        disk->sector(c.first_fat)[0] = 0xF0;
        exit_code = 0;
        EXPECT_EQ(static_cast<int>(load_fat('A')), c.result) << c.what;  // FatResult's numbers
        EXPECT_EQ(fat_table.state, c.result == 0 ? FatState::loaded : FatState::failed) << c.what;
        EXPECT_EQ(exit_code, c.result) << c.what;
        if (c.result == 0) {
            EXPECT_EQ(fat_table.buffer_bytes, 9u * 512) << c.what;
            EXPECT_EQ(fat_table.buffer[0], 0xF0) << c.what;
            EXPECT_EQ(fat_table.params->fat_count, c.fat_count) << c.what;
        } else {
            EXPECT_EQ(fat_table.params, nullptr) << c.what;
        }
        release_fat();
    }
    // A drive that does not exist: DOS describes nothing, the sentinels stay.
    drive_table_clear();
    dos_reset(2);
    exit_code = 0;
    EXPECT_EQ(load_fat('Q'), FatResult::failed);
    EXPECT_EQ(fat_table.state, FatState::failed);
}

TEST_F(DiskFat, LoadFatFailsWhenTheFatCannotBeRead) {
    MemoryDisk* disk = mount(floppy(), 2880);
    disk->failing = {5};
    EXPECT_EQ(load_fat('A'), FatResult::failed);
    EXPECT_EQ(fat_table.state, FatState::failed);
    EXPECT_EQ(exit_code, 1);
    EXPECT_EQ(fat_table.buffer, nullptr);
}

// Each write_fat writes the FAT sectors changed since the last one, copy 0
// first.  The first also makes the other copies what copy 0 is in memory
// (read, and the sectors that differ written), and so does every later one
// for a copy whose write failed: the copies end as writing every copy whole
// at each call leaves them.
TEST_F(DiskFat, WriteFatWritesTheChangedSectorsOfEveryCopy) {
    MemoryDisk* disk = mount(floppy(), 2880);
    disk->sector(12)[7] = 0x55;  // copy 1 differs from copy 0
    ASSERT_EQ(load_fat('A'), FatResult::done);
    disk->transfers.clear();
    EXPECT_EQ(write_fat(), FatResult::done);
    EXPECT_TRUE(disk->transfers.empty());

    // The transfers since the last look: 'r' or 'w', first sector, count.
    using Transfers = std::vector<std::tuple<char, uint32_t, uint32_t>>;
    auto transfers = [disk]() {
        Transfers out;
        for (const Transfer& t : disk->transfers) out.emplace_back(t.write ? 'w' : 'r', t.first, t.count);
        disk->transfers.clear();
        return out;
    };

    fat_set(2, 0xFFFF);
    EXPECT_EQ(write_fat(), FatResult::done);
    EXPECT_EQ(transfers(), (Transfers{{'w', 1, 1}, {'r', 10, 9}, {'w', 10, 1}, {'w', 12, 1}}));
    EXPECT_EQ(disk->sector(1)[3], 0xFF);
    EXPECT_EQ(memcmp(disk->sector(1), disk->sector(10), 9 * 512), 0);
    EXPECT_EQ(fat_table.state, FatState::changed);

    // Entry 2000 lies at bytes 3000-3001 (FAT sector 5), 341 at 511-512
    // across sectors 0 and 1; consecutive sectors go in one write.
    fat_set(2000, 0x0123);
    fat_set(341, 0x0FF8);
    EXPECT_EQ(write_fat(), FatResult::done);
    EXPECT_EQ(transfers(), (Transfers{{'w', 1, 2}, {'w', 6, 1}, {'w', 10, 2}, {'w', 15, 1}}));
    EXPECT_EQ(memcmp(disk->sector(1), disk->sector(10), 9 * 512), 0);
    EXPECT_EQ(write_fat(), FatResult::done);  // nothing changed since
    EXPECT_TRUE(disk->transfers.empty());

    // A copy that fails does not stop the other, and is brought in line at
    // every call until a write of it succeeds (written whole while it cannot
    // be read).
    disk->failing = {10};
    exit_code = 0;
    fat_set(3, 0xFFFF);
    EXPECT_EQ(write_fat(), FatResult::failed);
    EXPECT_EQ(exit_code, 1);
    EXPECT_EQ(transfers(), (Transfers{{'w', 1, 1}, {'w', 10, 1}}));
    fat_set(4, 0xFFFF);
    EXPECT_EQ(write_fat(), FatResult::failed);
    EXPECT_EQ(transfers(), (Transfers{{'w', 1, 1}, {'r', 10, 9}, {'w', 10, 9}}));
    disk->failing.clear();
    EXPECT_EQ(write_fat(), FatResult::done);
    EXPECT_EQ(transfers(), (Transfers{{'r', 10, 9}, {'w', 10, 1}}));
    fat_set(5, 0xFFFF);
    EXPECT_EQ(write_fat(), FatResult::done);
    EXPECT_EQ(transfers(), (Transfers{{'w', 1, 1}, {'w', 10, 1}}));
    EXPECT_EQ(memcmp(disk->sector(1), disk->sector(10), 9 * 512), 0);
}

// A small FAT32 volume: 32 reserved sectors (FSInfo at 1, the boot copy at
// 6), two FATs of 200 sectors (windows of 64, 64, 64 and 8 sectors), one
// sector a cluster, clusters 2 .. 25599, the root directory at cluster 2.
constexpr uint32_t FAT32_SECTORS = 432 + 25598;

DriveParams small_fat32() {
    DriveParams p{};
    p.bytes_per_sector = 512;
    p.first_fat_sector = 32;
    p.fat_count = 2;
    p.fat_sectors = 200;
    p.first_data_sector = 432;
    p.first_root_sector = 432;
    p.max_cluster = 25599;
    p.fat_bits = 32;
    p.root_cluster = 2;
    p.fsinfo_sector = 1;
    p.backup_boot_sector = 6;
    return p;
}

// A FAT32 entry in every copy of a memory disk's FAT, and one copy's entry.
void put_fat32(MemoryDisk* disk, const DriveParams& p, uint32_t cluster, uint32_t value) {
    for (uint32_t copy = 0; copy < p.fat_count; ++copy) {
        put_le32(disk->sector(p.first_fat_sector + copy * p.fat_sectors) + 4 * cluster, value);
    }
}

uint32_t fat32_entry(MemoryDisk* disk, const DriveParams& p, uint32_t copy, uint32_t cluster) {
    return get_le32(disk->sector(p.first_fat_sector + copy * p.fat_sectors) + 4 * cluster);
}

TEST_F(DiskFat, TheExtendedRecordDescribesALargeVolume) {
    DriveParams p = small_fat32();
    p.fat_flags = 0x0081;
    mount(p, FAT32_SECTORS);
    DriveParams got{};
    got.fat_count = 0;
    get_drive_params('A', &got);
    EXPECT_EQ(got.extended, 1);
    EXPECT_EQ(fat_entry_bits(got), 32);
    EXPECT_EQ(got.first_fat_sector, 32);
    EXPECT_EQ(got.fat_sectors, 200u);
    EXPECT_EQ(got.first_data_sector, 432u);
    EXPECT_EQ(got.max_cluster, 25599u);
    EXPECT_EQ(got.root_cluster, 2u);
    EXPECT_EQ(got.fsinfo_sector, 1);
    EXPECT_EQ(got.backup_boot_sector, 6);
    EXPECT_EQ(got.fat_flags, 0x0081);
    EXPECT_EQ(active_fat_copy(got), 1);
    EXPECT_EQ(fat_copy_is_kept(got, 0), 0);
    EXPECT_EQ(layout_is_plausible(got), 1);
    got.root_cluster = 25600;
    EXPECT_EQ(layout_is_plausible(got), 0);
    got.root_cluster = 2;
    got.first_data_sector = 431;  // the FATs run into the data
    EXPECT_EQ(layout_is_plausible(got), 0);
}

TEST_F(DiskFat, Fat32EntriesThroughWindowsAndTheFsinfoCount) {
    DriveParams p = small_fat32();
    MemoryDisk* disk = mount(p, FAT32_SECTORS);
    put_fat32(disk, p, 0, 0x0FFFFFF8);
    put_fat32(disk, p, 1, 0x0FFFFFFF);
    put_fat32(disk, p, 2, 0x0FFFFFFF);
    put_fat32(disk, p, 3, 0xF0000000);  // free, with upper bits set
    put_fat32(disk, p, 20000, 0x10000005);
    make_fsinfo(disk->sector(1), 512, 25590, 2);
    fat_window_slots = 2;
    disk->transfers.clear();
    ASSERT_EQ(load_fat('A'), FatResult::done);
    EXPECT_EQ(fat_table.buffer, nullptr);
    std::vector<std::pair<uint32_t, uint32_t>> reads;
    for (const Transfer& t : disk->transfers) {
        EXPECT_FALSE(t.write);
        reads.emplace_back(t.first, t.count);
    }
    EXPECT_EQ(reads, (std::vector<std::pair<uint32_t, uint32_t>>{{32, 64}, {96, 64}, {160, 64}, {224, 8}}));

    EXPECT_EQ(fat_get(3), 0u);  // the upper 4 bits are not part of the entry
    EXPECT_EQ(fat_get(20000), 5u);
    EXPECT_EQ(fat_get(2), FAT32_ENTRY_END);
    EXPECT_EQ(fat_get(25600), FAT32_ENTRY_END);  // no cluster of the volume
    EXPECT_EQ(fat_chain_end(), FAT32_ENTRY_END);

    // Changes in all four windows with two in memory: the ones that must
    // give way are written out first, and nothing is read twice that is in
    // memory still.
    disk->transfers.clear();
    fat_set(3, 9000);
    fat_set(9000, 20001);
    fat_set(20001, 25000);
    fat_set(25000, fat_chain_end());
    fat_set(20000, 0);  // one given back
    EXPECT_EQ(fat_table.state, FatState::changed);
    EXPECT_EQ(write_fat(), FatResult::done);
    size_t writes = 0;
    for (const Transfer& t : disk->transfers) {
        if (!t.write) continue;
        EXPECT_EQ(t.count, 1u) << t.first;
        writes++;
    }
    EXPECT_EQ(writes, 4u * 2 + 1);  // four FAT sectors in each copy, then FSInfo
    for (uint32_t copy = 0; copy < 2; ++copy) {
        EXPECT_EQ(fat32_entry(disk, p, copy, 3), 0xF0002328u) << copy;  // upper bits kept
        EXPECT_EQ(fat32_entry(disk, p, copy, 9000), 20001u) << copy;
        EXPECT_EQ(fat32_entry(disk, p, copy, 20001), 25000u) << copy;
        EXPECT_EQ(fat32_entry(disk, p, copy, 25000), 0x0FFFFFFFu) << copy;
        EXPECT_EQ(fat32_entry(disk, p, copy, 20000), 0x10000000u) << copy;
    }
    // Four clusters taken, one given back; the hint names the last taken.
    EXPECT_EQ(get_le32(disk->sector(1) + FSINFO_FREE_COUNT_AT), 25590u - 3);
    EXPECT_EQ(get_le32(disk->sector(1) + FSINFO_NEXT_FREE_AT), 25000u);
    EXPECT_EQ(get_le32(disk->sector(1) + FSINFO_TRAIL_AT), FSINFO_TRAIL_SIGNATURE);

    // A count that is unknown stays unknown; one below the clusters taken becomes unknown.
    put_le32(disk->sector(1) + FSINFO_FREE_COUNT_AT, 1);
    fat_set(100, fat_chain_end());
    fat_set(101, fat_chain_end());
    EXPECT_EQ(write_fat(), FatResult::done);
    EXPECT_EQ(get_le32(disk->sector(1) + FSINFO_FREE_COUNT_AT), FSINFO_UNKNOWN);
    fat_set(102, fat_chain_end());
    EXPECT_EQ(write_fat(), FatResult::done);
    EXPECT_EQ(get_le32(disk->sector(1) + FSINFO_FREE_COUNT_AT), FSINFO_UNKNOWN);
    EXPECT_EQ(get_le32(disk->sector(1) + FSINFO_NEXT_FREE_AT), 102u);
}

TEST_F(DiskFat, OnlyTheActiveFatWhenTheCopiesAreNotMirrored) {
    DriveParams p = small_fat32();
    p.fat_flags = 0x0081;
    p.fsinfo_sector = 0xFFFF;
    MemoryDisk* disk = mount(p, FAT32_SECTORS);
    put_le32(disk->sector(232) + 4 * 7, 0x0FFFFFFF);  // copy 1 alone says cluster 7 is taken
    ASSERT_EQ(load_fat('A'), FatResult::done);
    EXPECT_EQ(disk->transfers.front().first, 232u);
    EXPECT_EQ(fat_get(7), FAT32_ENTRY_END);
    disk->transfers.clear();
    fat_set(8, fat_chain_end());
    EXPECT_EQ(write_fat(), FatResult::done);
    ASSERT_EQ(disk->transfers.size(), 1u);
    EXPECT_EQ(disk->transfers[0].first, 232u);
    EXPECT_EQ(fat32_entry(disk, p, 0, 8), 0u);
}

TEST_F(DiskFat, AWindowThatCannotBeReadAgainEndsItsChains) {
    DriveParams p = small_fat32();
    MemoryDisk* disk = mount(p, FAT32_SECTORS);
    put_fat32(disk, p, 3, 4);
    fat_window_slots = 1;
    ASSERT_EQ(load_fat('A'), FatResult::done);  // the last window stays in memory
    disk->failing = {40};
    exit_code = 0;
    EXPECT_EQ(fat_get(3), FAT32_ENTRY_END);
    EXPECT_EQ(exit_code, 1);
    fat_set(3, 0);
    EXPECT_EQ(fat_table.state, FatState::loaded);
    disk->failing.clear();
    EXPECT_EQ(fat_get(3), 4u);
    // A FAT that cannot be read whole does not load.
    release_fat();
    disk->failing = {200};
    EXPECT_EQ(load_fat('A'), FatResult::failed);
    EXPECT_EQ(fat_table.state, FatState::failed);
}

TEST_F(DiskFat, TheFat32RootIsAChainAndStartClustersHaveAHighWord) {
    DriveParams p = small_fat32();
    MemoryDisk* disk = mount(p, FAT32_SECTORS);
    put_fat32(disk, p, 2, 9);
    put_fat32(disk, p, 9, 0x0FFFFFF8);
    uint8_t* entry = disk->sector(432 + 7) + 32;  // the second entry of cluster 9
    memcpy(entry, "SUB        ", 11);
    entry[11] = DOS_ATTR_DIRECTORY;
    put_le16(entry + 20, 0x0001);  // the high word
    put_le16(entry + 26, 0x2345);
    ASSERT_EQ(load_fat('A'), FatResult::done);

    DirBuffer* root = nullptr;
    disk->transfers.clear();
    ASSERT_EQ(read_directory(p, 0, &root), DirectoryResult::done);
    EXPECT_EQ(root->entry_count, 2 * 16);
    ASSERT_EQ(disk->transfers.size(), 2u);
    EXPECT_EQ(disk->transfers[0].first, 432u);
    EXPECT_EQ(disk->transfers[1].first, 439u);
    EXPECT_EQ(entry_start_cluster(p, root->entries[17]), 0x12345u);
    DriveParams fat16 = floppy();
    EXPECT_EQ(entry_start_cluster(fat16, root->entries[17]), 0x2345u);  // no high word on FAT12/16

    uint32_t chain[4];
    EXPECT_EQ(directory_clusters(p, 0, chain, 4), 2u);
    EXPECT_EQ(chain[1], 9u);
    root->entries[17].name[0] = 'T';
    disk->transfers.clear();
    EXPECT_EQ(write_directory_sector(p, chain, root, 17), DirectoryResult::done);
    ASSERT_EQ(disk->transfers.size(), 1u);
    EXPECT_TRUE(disk->transfers[0].write && disk->transfers[0].first == 439 && disk->transfers[0].count == 1);
    EXPECT_EQ(disk->sector(439)[32], 'T');
    release_directory(root);
}

TEST_F(DiskFat, ReadAndWriteWholeDirectories) {
    DriveParams p = floppy();
    p.first_root_sector = 19;
    p.first_data_sector = 26;  // 7 root sectors
    p.max_cluster = 10;
    MemoryDisk* disk = mount(p, 2880);
    ASSERT_EQ(load_fat('A'), FatResult::done);

    DirBuffer* root = nullptr;
    disk->sector(19)[0] = 'R';
    ASSERT_EQ(read_directory(p, 0, &root), DirectoryResult::done);
    EXPECT_EQ(root->entry_count, 112);
    EXPECT_EQ(root->entries[0].name[0], 'R');
    root->entries[111].name[0] = 'Z';
    disk->transfers.clear();
    EXPECT_EQ(write_directory(p, 0, root), DirectoryResult::done);
    ASSERT_EQ(disk->transfers.size(), 1u);
    EXPECT_TRUE(disk->transfers[0].first == 19 && disk->transfers[0].count == 7);
    EXPECT_EQ(disk->sector(25)[480], 'Z');
    release_directory(root);

    // A subdirectory 4 -> 6 -> 5, and one whose chain loops 7 -> 8 -> 7.
    fat_set(4, 6);
    fat_set(6, 5);
    fat_set(5, 0xFFFF);
    fat_set(7, 8);
    fat_set(8, 7);
    DirBuffer* sub = nullptr;
    disk->transfers.clear();
    ASSERT_EQ(read_directory(p, 4, &sub), DirectoryResult::done);
    EXPECT_EQ(sub->entry_count, 3 * 16);
    std::vector<uint32_t> read_order;
    for (const Transfer& t : disk->transfers) {
        read_order.push_back(t.first);
    }
    EXPECT_EQ(read_order, (std::vector<uint32_t>{28, 30, 29}));
    disk->transfers.clear();
    EXPECT_EQ(write_directory(p, 4, sub), DirectoryResult::done);
    std::vector<uint32_t> write_order;
    for (const Transfer& t : disk->transfers) {
        write_order.push_back(t.first);
    }
    EXPECT_EQ(write_order, read_order);
    release_directory(sub);

    DirBuffer* loop = nullptr;
    ASSERT_EQ(read_directory(p, 7, &loop), DirectoryResult::done);
    EXPECT_EQ(loop->entry_count, 10 * 16);  // max_cluster clusters at most
    release_directory(loop);

    disk->failing = {29};
    DirBuffer* failed = nullptr;
    EXPECT_EQ(read_directory(p, 4, &failed), DirectoryResult::failed);
    release_directory(failed);
}

// The chain 3 -> 10 -> 9 is read whole; then the FAT entry of the last
// cluster, 10, is changed to 11, just outside the data area, so the chain
// now runs 3 -> 10 and off the table.  Cluster 10 was read and must still
// be written back.
TEST_F(DiskFat, WriteDirectoryWritesWhatTheChainStillHolds) {
    DriveParams p = floppy();
    p.first_data_sector = 26;
    p.max_cluster = 10;
    MemoryDisk* disk = mount(p, 2880);
    ASSERT_EQ(load_fat('A'), FatResult::done);
    fat_set(3, 10);
    fat_set(10, 9);
    fat_set(9, 0xFFFF);
    DirBuffer* sub = nullptr;
    ASSERT_EQ(read_directory(p, 3, &sub), DirectoryResult::done);
    ASSERT_EQ(sub->entry_count, 3 * 16);
    sub->entries[0].name[0] = 'P';
    sub->entries[16].name[0] = 'Q';
    fat_set(10, 11);
    disk->transfers.clear();
    EXPECT_EQ(write_directory(p, 3, sub), DirectoryResult::done);
    std::vector<uint32_t> written;
    for (const Transfer& t : disk->transfers) {
        EXPECT_TRUE(t.write);
        EXPECT_EQ(t.count, 1u);
        written.push_back(t.first);
    }
    EXPECT_EQ(written, (std::vector<uint32_t>{27, 34}));
    EXPECT_EQ(disk->sector(27)[0], 'P');
    EXPECT_EQ(disk->sector(34)[0], 'Q');
    release_directory(sub);
}

TEST_F(DiskFat, DriveKindFromTheIoctlWord) {
    MemoryDisk* disk = mount(floppy(), 100);
    struct {
        uint16_t word;
        DriveKind kind;
    } cases[] = {{0x1000, DriveKind::network}, {0x0200, DriveKind::network}, {0x8000, DriveKind::substituted},
                 {0x9000, DriveKind::network}, {0x0000, DriveKind::local},   {0x0800, DriveKind::local}};
    for (const auto& c : cases) {
        disk->ioctl_word = c.word;
        EXPECT_EQ(check_drive_kind('A'), c.kind) << std::hex << c.word;
    }
    // Before DOS 3.10 DOS is not asked.
    disk->ioctl_word = 0x1000;
    disk->ioctl_calls = 0;
    for (uint16_t version : {0x0003, 0x0903, 0x1e02}) {
        os_version = version;
        EXPECT_EQ(check_drive_kind('A'), DriveKind::local);
    }
    EXPECT_EQ(disk->ioctl_calls, 0);
    os_version = 0x0a03;
    EXPECT_EQ(check_drive_kind('A'), DriveKind::network);
    EXPECT_EQ(check_drive_kind('Q'), DriveKind::local);  // the call fails: no drive
}

TEST_F(DiskFat, DriveParamsKeepTheDefaultDrive) {
    mount(floppy(), 100);
    drive_table_set(2, std::make_unique<MemoryDisk>(floppy(), 100));
    dos_select_drive(2);
    DriveParams p{};
    p.fat_count = 0;
    get_drive_params('A', &p);
    EXPECT_EQ(dos_current_drive(), 2);
    EXPECT_EQ(p.drive, 0);
    EXPECT_EQ(p.fat_count, 2);
    EXPECT_EQ(p.first_data_sector, 33);
    // A letter with no drive leaves the record as it was, not C:'s layout.
    DriveParams q{};
    q.fat_count = 0;
    q.drive = 77;
    get_drive_params('Q', &q);
    EXPECT_EQ(q.fat_count, 0);
    EXPECT_EQ(q.drive, 77);
    EXPECT_EQ(dos_current_drive(), 2);
}

TEST_F(DiskFat, ReadSectorsTriesReadAttemptsTimes) {
    MemoryDisk* disk = mount(floppy(), 100);
    disk->failing = {50};
    uint8_t buffer[1024];
    struct {
        uint16_t attempts;
        size_t calls;
    } cases[] = {{1, 1}, {3, 3}};
    for (const auto& c : cases) {
        read_attempts = c.attempts;
        disk->transfers.clear();
        EXPECT_EQ(read_sectors(0, FirstSector{49}, SectorCount{2}, buffer), 1);
        EXPECT_EQ(disk->transfers.size(), c.calls);
    }
    disk->transfers.clear();
    EXPECT_EQ(read_sectors(0, FirstSector{10}, SectorCount{2}, buffer), 0);
    EXPECT_EQ(write_sectors(0, FirstSector{50}, SectorCount{1}, buffer), 1);
    EXPECT_EQ(write_sectors(0, FirstSector{51}, SectorCount{1}, buffer), 0);
    EXPECT_EQ(disk->transfers.size(), 3u);
}

// The first sector and the count have types of their own, in one order in
// every form: the numbers given the other way round, or bare, do not build.
static_assert(std::is_invocable_v<decltype(&read_sectors), uint8_t, FirstSector, SectorCount, std::span<uint8_t>>);
static_assert(!std::is_invocable_v<decltype(&read_sectors), uint8_t, SectorCount, FirstSector, std::span<uint8_t>>);
static_assert(!std::is_invocable_v<decltype(&write_sectors), uint8_t, uint16_t, uint32_t, std::span<const uint8_t>>);
static_assert(std::is_invocable_v<decltype(&dos_absolute_read), uint8_t, FirstSector, SectorCount, std::span<uint8_t>>);
static_assert(
    !std::is_invocable_v<decltype(&dos_absolute_read), uint8_t, SectorCount, FirstSector, std::span<uint8_t>>);
static_assert(
    !std::is_invocable_v<decltype(&dos_absolute_write), uint8_t, uint16_t, uint16_t, std::span<const uint8_t>>);
static_assert(
    !std::is_invocable_v<decltype(&dos_absolute_read_long), uint8_t, SectorCount, FirstSector, std::span<uint8_t>>);
static_assert(
    !std::is_invocable_v<decltype(&dos_absolute_write_long), uint8_t, uint32_t, uint16_t, std::span<const uint8_t>>);
// A sector buffer carries its size: a bare pointer, which says nothing of
// how many bytes lie behind it, does not build.
static_assert(!std::is_invocable_v<decltype(&read_sectors), uint8_t, FirstSector, SectorCount, uint8_t*>);
static_assert(!std::is_invocable_v<decltype(&write_sectors), uint8_t, FirstSector, SectorCount, const uint8_t*>);
static_assert(!std::is_invocable_v<decltype(&dos_absolute_read_long), uint8_t, FirstSector, SectorCount, void*>);
static_assert(!std::is_invocable_v<decltype(&dos_absolute_write_long), uint8_t, FirstSector, SectorCount, const void*>);

// A real floppy image made by mkfs.fat, with \SUB\INNER and a file.
class FindDirectory : public DiskFat {
protected:
    void SetUp() override {
        DiskFat::SetUp();
        char name[] = "/tmp/finddir-XXXXXX";
        int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        close(fd);
        image_ = name;
        std::string quiet = " >/dev/null 2>&1";
        unlink(image_.c_str());
        ASSERT_EQ(std::system(("mkfs.fat -C -F 12 " + image_ + " 1440" + quiet).c_str()), 0);
        ASSERT_EQ(std::system(("mmd -i " + image_ + " ::/SUB ::/SUB/INNER ::/ABCDEFGH.XYZ" + quiet).c_str()), 0);
        std::string file = image_ + ".txt";
        FILE* f = fopen(file.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fputs("a file, not a directory\n", f);
        fclose(f);
        ASSERT_EQ(std::system(("mcopy -i " + image_ + " " + file + " ::/SUB/FILE.TXT" + quiet).c_str()), 0);
        unlink(file.c_str());
        std::string reason;
        std::unique_ptr<Drive> drive = open_image_drive(image_, "", &reason);
        ASSERT_TRUE(drive) << reason;
        drive_table_set(0, std::move(drive));
        dos_reset(0);
    }

    void TearDown() override {
        DiskFat::TearDown();
        unlink(image_.c_str());
    }

    // The start cluster of a directory entry read straight from the image.
    uint16_t start_of(const char* name11, uint32_t dir_offset) {
        FILE* f = fopen(image_.c_str(), "rb");
        std::vector<uint8_t> dir(512);
        fseek(f, static_cast<long>(dir_offset), SEEK_SET);
        EXPECT_EQ(fread(dir.data(), 1, dir.size(), f), dir.size());
        fclose(f);
        for (size_t i = 0; i < dir.size(); i += 32) {
            if (memcmp(dir.data() + i, name11, 11) == 0) {
                return static_cast<uint16_t>(dir[i + 26] | (dir[i + 27] << 8));
            }
        }
        ADD_FAILURE() << name11;
        return 0;
    }

    std::string image_;
};

TEST_F(FindDirectory, WalksFromTheRoot) {
    uint16_t sub = start_of("SUB        ", 19 * 512);
    uint16_t inner = start_of("INNER      ", (33 + sub - 2) * 512);
    uint16_t full = start_of("ABCDEFGHXYZ", 19 * 512);
    ASSERT_EQ(dos_change_directory("A:\\SUB"), DosError::ok);
    struct {
        const char* path;
        DirectoryFound result;
        uint16_t cluster;
        const char* resolved;
    } cases[] = {
        {"", DirectoryFound::found, sub, "A:\\SUB"},
        {"\\", DirectoryFound::found, 0, "A:\\"},
        {"a:\\", DirectoryFound::found, 0, "A:\\"},
        {"..", DirectoryFound::found, 0, "A:\\"},
        {"..\\..", DirectoryFound::found, 0, "A:\\"},
        {"INNER", DirectoryFound::found, inner, "A:\\SUB\\INNER"},
        {"A:\\SUB\\INNER\\", DirectoryFound::found, inner, "A:\\SUB\\INNER"},
        {"\\sub\\.\\inner", DirectoryFound::found, inner, "A:\\SUB\\INNER"},
        {"Q:INNER", DirectoryFound::found, inner, "A:\\SUB\\INNER"},  // no drive Q: the current drive
        // The 11-byte form: characters fill it in order, a '.' moves to the
        // extension, and nothing is copied once it is full.
        {"\\ABCDEFGHXYZ", DirectoryFound::found, full, "A:\\ABCDEFGHXYZ"},
        {"\\ABCDEFGH.XYZ.Q", DirectoryFound::found, full, "A:\\ABCDEFGH.XYZ.Q"},
        {"\\ABCDEFGH.XY.Z", DirectoryFound::not_a_directory, 0, nullptr},
        {"FILE.TXT", DirectoryFound::not_a_directory, 0, nullptr},
        {"\\MISSING", DirectoryFound::not_a_directory, 0, nullptr},
        {"INNER\\NONE", DirectoryFound::not_a_directory, 0, nullptr},
    };
    for (const auto& c : cases) {
        char resolved[FULL_PATH_SIZE] = {};
        uint32_t cluster = 0xBEEF;
        char letter = 0;
        DriveParams params{};
        exit_code = 0;
        EXPECT_EQ(find_directory(c.path, resolved, &cluster, &letter, &params), c.result) << c.path;
        EXPECT_EQ(exit_code, c.result == DirectoryFound::found ? 0 : 1) << c.path;
        EXPECT_EQ(letter, 'A') << c.path;
        EXPECT_EQ(params.first_data_sector, 33) << c.path;
        if (c.result == DirectoryFound::found) {
            EXPECT_EQ(cluster, c.cluster) << c.path;
            EXPECT_STREQ(resolved, c.resolved) << c.path;
        }
        EXPECT_EQ(fat_table.state, FatState::loaded) << c.path;
    }
}

TEST_F(FindDirectory, TheLayoutOfTheImage) {
    DriveParams p{};
    get_drive_params('A', &p);
    DriveParams f = floppy();
    EXPECT_EQ(p.drive, 0);
    EXPECT_EQ(p.bytes_per_sector, f.bytes_per_sector);
    EXPECT_EQ(p.cluster_mask, f.cluster_mask);
    EXPECT_EQ(p.cluster_shift, 0);
    EXPECT_EQ(p.first_fat_sector, f.first_fat_sector);
    EXPECT_EQ(p.fat_count, f.fat_count);
    EXPECT_EQ(p.root_entries, f.root_entries);
    EXPECT_EQ(p.first_data_sector, f.first_data_sector);
    EXPECT_EQ(p.max_cluster, f.max_cluster);
    EXPECT_EQ(p.fat_sectors, f.fat_sectors);
    EXPECT_EQ(p.first_root_sector, f.first_root_sector);
    EXPECT_EQ(check_drive_kind('A'), DriveKind::local);
}

TEST_F(FindDirectory, ADriveWithoutAFat) {
    DriveParams p = floppy();
    p.fat_count = 0;
    drive_table_set(1, std::make_unique<MemoryDisk>(p, 100));
    char resolved[FULL_PATH_SIZE] = {};
    uint32_t cluster = 0;
    char letter = 0;
    DriveParams params{};
    EXPECT_EQ(find_directory("B:\\", resolved, &cluster, &letter, &params), DirectoryFound::no_fat);
    EXPECT_EQ(letter, 'B');
    EXPECT_EQ(exit_code, 1);
    EXPECT_EQ(fat_table.state, FatState::failed);
}

}  // namespace
