// The FAT of an image drive in memory: 12- and 16-bit entries, allocation
// after the last cluster allocated, freeing chains, and writing every copy.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "fat/fat_map.h"

namespace {

// A scratch image of a small volume: one reserved sector, two FAT copies
// of `fat_sectors`, the rest data.
class FatMapTest : public ::testing::Test {
protected:
    void make(bool fat16, uint32_t fat_sectors, uint32_t clusters, const std::string& bad = "")
    {
        layout_ = FatLayout{};
        layout_.bytes_per_sector = 512;
        layout_.sectors_per_cluster = 1;
        layout_.cluster_bytes = 512;
        layout_.reserved_sectors = 1;
        layout_.fat_count = 2;
        layout_.fat_sectors = fat_sectors;
        layout_.root_entries = 16;
        layout_.first_root_sector = 1 + 2 * fat_sectors;
        layout_.root_sectors = 1;
        layout_.first_data_sector = layout_.first_root_sector + 1;
        layout_.cluster_count = clusters;
        layout_.max_cluster = clusters + 1;
        layout_.total_sectors = layout_.first_data_sector + clusters;
        layout_.fat16 = fat16;
        char name[] = "/tmp/fatmap-XXXXXX";
        int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        path_ = name;
        std::vector<uint8_t> zero(static_cast<size_t>(layout_.total_sectors) * 512, 0);
        ASSERT_EQ(write(fd, zero.data(), zero.size()), static_cast<ssize_t>(zero.size()));
        close(fd);
        std::string reason;
        ASSERT_TRUE(device_open(path_, &device_, &reason)) << reason;
        ASSERT_TRUE(parse_bad_sectors(bad, &device_.bad, &reason)) << reason;
        device_set_volume(&device_, 0, 512, layout_.total_sectors, 0);
        fat_map_init(&fat_, &layout_, &device_);
    }

    void TearDown() override
    {
        device_close(&device_);
        if (!path_.empty()) {
            unlink(path_.c_str());
        }
    }

    std::vector<uint8_t> on_disk(uint32_t sector, uint32_t count)
    {
        std::vector<uint8_t> bytes(count * 512);
        EXPECT_EQ(device_read_raw(device_, sector * 512ull, bytes.data(), bytes.size()), bytes.size());
        return bytes;
    }

    FatLayout layout_{};
    ImageDevice device_;
    FatMap fat_;
    std::string path_;
};

TEST_F(FatMapTest, TwelveBitEntriesKeepTheirNeighboursBits)
{
    make(false, 1, 300);
    ASSERT_EQ(fat_map_set(&fat_, 2, 0xABC), 0);
    ASSERT_EQ(fat_map_set(&fat_, 3, 0xFFFF), 0);  // the end mark, stored as 0FFFh
    EXPECT_EQ(fat_.bytes[3], 0xBC);
    EXPECT_EQ(fat_.bytes[4], 0xFA);
    EXPECT_EQ(fat_.bytes[5], 0xFF);
    uint32_t v = 0;
    ASSERT_EQ(fat_map_get(&fat_, 2, &v), 0);
    EXPECT_EQ(v, 0xABCu);
    ASSERT_EQ(fat_map_get(&fat_, 3, &v), 0);
    EXPECT_EQ(v, 0xFFFFu);  // widened
    ASSERT_EQ(fat_map_set(&fat_, 2, 0xFF7), 0);
    ASSERT_EQ(fat_map_get(&fat_, 2, &v), 0);
    EXPECT_EQ(v, 0xFFF7u);
    ASSERT_EQ(fat_map_get(&fat_, 3, &v), 0);
    EXPECT_EQ(v, 0xFFFFu);
    // An entry that straddles two FAT sectors: 341 lies at bytes 511 and 512.
    make(false, 2, 600);
    ASSERT_EQ(fat_map_set(&fat_, 341, 0x123), 0);
    ASSERT_EQ(fat_map_commit(&fat_), 0);
    std::vector<uint8_t> disk = on_disk(1, 4);
    EXPECT_EQ(disk[511], 0x30);
    EXPECT_EQ(disk[512], 0x12);
    EXPECT_EQ(disk[1024 + 511], 0x30);  // copy 1
    EXPECT_EQ(disk[1024 + 512], 0x12);
}

TEST_F(FatMapTest, SixteenBitEntriesAndEveryCopyWritten)
{
    make(true, 20, 5000);
    ASSERT_EQ(fat_map_set(&fat_, 4000, 0x1234), 0);
    ASSERT_EQ(fat_map_commit(&fat_), 0);
    std::vector<uint8_t> disk = on_disk(1, 40);
    for (uint32_t copy = 0; copy < 2; copy++) {
        EXPECT_EQ(disk[copy * 20 * 512 + 8000], 0x34);
        EXPECT_EQ(disk[copy * 20 * 512 + 8001], 0x12);
    }
    // The FAT is read again after fat_map_forget.
    fat_map_forget(&fat_);
    uint32_t v = 0;
    ASSERT_EQ(fat_map_get(&fat_, 4000, &v), 0);
    EXPECT_EQ(v, 0x1234u);
}

TEST_F(FatMapTest, AllocatesTheNextFreeClusterAfterTheLastOneAllocated)
{
    make(false, 1, 10);
    for (uint32_t c : {3u, 4u, 6u}) {
        ASSERT_EQ(fat_map_set(&fat_, c, 0xFFFF), 0);
    }
    std::vector<uint32_t> got;
    for (int i = 0; i < 8; i++) {
        uint32_t c = 0;
        ASSERT_EQ(fat_map_allocate(&fat_, &c), 0);
        got.push_back(c);
    }
    // 2, then past the used 3 and 4 to 5, then 7 .. 11, then the disk is full.
    EXPECT_EQ(got, (std::vector<uint32_t>{2, 5, 7, 8, 9, 10, 11, 0}));
    EXPECT_EQ(fat_map_free_count(&fat_), 0u);
    // After freeing a chain the search goes on after the last allocated
    // cluster and wraps round to the start.
    ASSERT_EQ(fat_map_set(&fat_, 3, 4), 0);
    ASSERT_EQ(fat_map_free_chain(&fat_, 3), 0);
    EXPECT_EQ(fat_map_free_count(&fat_), 2u);
    uint32_t c = 0;
    ASSERT_EQ(fat_map_allocate(&fat_, &c), 0);
    EXPECT_EQ(c, 3u);
}

TEST_F(FatMapTest, FreeingStopsOnLoopsAndNumbersOutsideTheVolume)
{
    make(false, 1, 10);
    // 2 -> 3 -> 4 -> 2 (a loop), and 5 -> 99 (past the last cluster).
    ASSERT_EQ(fat_map_set(&fat_, 2, 3), 0);
    ASSERT_EQ(fat_map_set(&fat_, 3, 4), 0);
    ASSERT_EQ(fat_map_set(&fat_, 4, 2), 0);
    ASSERT_EQ(fat_map_set(&fat_, 5, 99), 0);
    ASSERT_EQ(fat_map_free_chain(&fat_, 2), 0);
    ASSERT_EQ(fat_map_free_chain(&fat_, 5), 0);
    EXPECT_EQ(fat_map_free_count(&fat_), 10u);
}

TEST_F(FatMapTest, AnUnreadableFatSectorFailsItsEntriesOnly)
{
    make(true, 4, 900, "2");  // FAT sector 1 of copy 0 (entries 256-511)
    uint32_t v = 0;
    EXPECT_EQ(fat_map_get(&fat_, 100, &v), 0);
    EXPECT_EQ(fat_map_get(&fat_, 300, &v), FAT_UNREADABLE);
    EXPECT_EQ(fat_map_get(&fat_, 600, &v), 0);
    EXPECT_EQ(fat_map_set(&fat_, 300, 1), FAT_UNREADABLE);
    EXPECT_EQ(fat_map_free_count(&fat_), 900u - 256u);
}

}  // namespace
