// The FAT of an image drive: 12-, 16- and 28-bit entries, allocation after
// the last cluster allocated, freeing chains, writing every copy (or the
// active one), FSInfo kept up to date, and a FAT larger than its cache.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "fat/fat_map.h"
#include "platform/little_endian.h"

namespace {

// A scratch image of a small volume: `reserved` sectors (FSInfo in sector 1
// on FAT32), two FAT copies of `fat_sectors`, the rest data.
class FatMapTest : public ::testing::Test {
protected:
    // Builds a zeroed image and opens it as the device behind fat_. Every FAT entry starts as
    // free, and FSInfo has no signatures until put_fsinfo() writes them. A test may call this
    // several times, each time for a fresh volume. The caller must pick a fat_sectors large enough
    // for clusters + 2 entries, as nothing here checks it.
    void make(uint32_t bits, uint32_t fat_sectors, uint32_t clusters, const std::string& bad = "",
              uint32_t reserved = 1) {
        // Closes and deletes the image of an earlier call, which would otherwise stay behind in
        // /tmp.
        TearDown();
        layout_ = FatLayout{};
        layout_.bytes_per_sector = 512;
        layout_.sectors_per_cluster = 1;
        layout_.cluster_bytes = 512;
        layout_.reserved_sectors = reserved;
        layout_.fat_count = 2;
        layout_.fat_sectors = fat_sectors;
        // 16 entries of 32 bytes fill exactly the one root sector set below. On FAT32 the root is
        // a cluster chain, so both are 0.
        layout_.root_entries = bits == 32 ? 0 : 16;
        layout_.first_root_sector = reserved + 2 * fat_sectors;
        layout_.root_sectors = bits == 32 ? 0 : 1;
        layout_.first_data_sector = layout_.first_root_sector + layout_.root_sectors;
        layout_.cluster_count = clusters;
        layout_.max_cluster = clusters + 1;
        layout_.total_sectors = layout_.first_data_sector + clusters;
        layout_.fat_bits = bits;
        layout_.mirrored = true;
        layout_.root_cluster = bits == 32 ? 2 : 0;
        layout_.fsinfo_sector = bits == 32 ? 1 : 0;
        char name[] = "/tmp/fatmap-XXXXXX";
        int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        path_ = name;
        // Sparse: a large FAT costs nothing until written.
        ASSERT_EQ(ftruncate(fd, static_cast<off_t>(layout_.total_sectors) * 512), 0);
        // The descriptor is needed only to create and size the file; the device opens it again by
        // its path.
        close(fd);
        std::string reason;
        ASSERT_TRUE(device_open(path_, &device_, &reason)) << reason;
        // The bad sectors are numbered from the start of the image, so they can fall on the FAT
        // itself.
        ASSERT_TRUE(parse_bad_sectors(bad, &device_.bad, &reason)) << reason;
        device_set_volume(&device_, 0, 512, layout_.total_sectors, 0);
        // fat_ works on layout_ and device_ by pointer. A test may therefore still change layout_
        // after make(), as the one without mirroring does, but before the FAT is first used.
        fat_map_init(&fat_, &layout_, &device_);
    }

    // FSInfo with its signatures and the given figures, written before the
    // FAT is first used.
    void put_fsinfo(uint32_t free_count, uint32_t next_free) {
        // The signatures lie at bytes 0, 484 and 508, the free count at 488 and the next free
        // cluster at 492. 0xFFFFFFFF in either figure means it is not known.
        std::vector<uint8_t> s(512, 0);
        put_le32(&s[0], 0x41615252);
        put_le32(&s[484], 0x61417272);
        put_le32(&s[488], free_count);
        put_le32(&s[492], next_free);
        put_le32(&s[508], 0xAA550000);
        put_disk(1, s);
    }

    // make() calls this too, even before there is an image, hence the check of path_. Clearing
    // path_ keeps the next call from deleting the same file again.
    void TearDown() override {
        device_close(&device_);
        if (!path_.empty()) {
            unlink(path_.c_str());
            path_.clear();
        }
    }

    // Reads the image itself and not the cached FAT, so changes have to be committed before they
    // are looked for here. The sector counts from the start of the image.
    std::vector<uint8_t> on_disk(uint32_t sector, uint32_t count) {
        std::vector<uint8_t> bytes(count * 512);
        EXPECT_EQ(device_read_raw(device_, sector * 512ull, bytes.data(), bytes.size()), bytes.size());
        return bytes;
    }

    // Writes through a stream of its own, past the device and the FAT cache. Call it before the
    // FAT sectors concerned are first used, or fat_ may go on with what it has cached. Mode "r+b"
    // keeps the rest of the image, which "wb" would cut away.
    void put_disk(uint32_t sector, const std::vector<uint8_t>& bytes) {
        FILE* f = fopen(path_.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        fseek(f, static_cast<long>(sector) * 512, SEEK_SET);
        ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        fclose(f);
    }

    FatLayout layout_{};
    ImageDevice device_;
    FatMap fat_;
    std::string path_;
};

TEST_F(FatMapTest, TwelveBitEntriesKeepTheirNeighboursBits) {
    make(12, 1, 300);
    ASSERT_EQ(fat_map_set(&fat_, 2, 0xABC), FatMapResult::ok);
    ASSERT_EQ(fat_map_set(&fat_, 3, FAT_MAP_END), FatMapResult::ok);  // stored as 0FFFh
    ASSERT_EQ(fat_map_commit(&fat_), FatMapResult::ok);
    // Sector 1 is the first FAT sector. Entry 2 starts at byte 3 (2 * 3 / 2) and entry 3 shares
    // byte 4 with it: 0xABC and 0xFFF become BC FA FF.
    std::vector<uint8_t> disk = on_disk(1, 1);
    EXPECT_EQ(disk[3], 0xBC);
    EXPECT_EQ(disk[4], 0xFA);
    EXPECT_EQ(disk[5], 0xFF);
    uint32_t v = 0;
    ASSERT_EQ(fat_map_get(&fat_, 2, &v), FatMapResult::ok);
    EXPECT_EQ(v, 0xABCu);
    ASSERT_EQ(fat_map_get(&fat_, 3, &v), FatMapResult::ok);
    EXPECT_EQ(v, FAT_MAP_END);  // widened
    // Setting entry 2 again must leave the half of byte 4 that belongs to entry 3. The value 0xFF7
    // comes back as the wide bad-cluster mark.
    ASSERT_EQ(fat_map_set(&fat_, 2, 0xFF7), FatMapResult::ok);
    ASSERT_EQ(fat_map_get(&fat_, 2, &v), FatMapResult::ok);
    EXPECT_EQ(v, FAT_MAP_BAD);
    ASSERT_EQ(fat_map_get(&fat_, 3, &v), FatMapResult::ok);
    EXPECT_EQ(v, FAT_MAP_END);
    // An entry that straddles two FAT sectors: 341 lies at bytes 511 and 512.
    make(12, 2, 600);
    ASSERT_EQ(fat_map_set(&fat_, 341, 0x123), FatMapResult::ok);
    ASSERT_EQ(fat_map_commit(&fat_), FatMapResult::ok);
    disk = on_disk(1, 4);
    // 341 * 3 / 2 is 511 with a half left over, so the lowest digit, 3, goes into the upper half
    // of byte 511 and 0x12 into the next sector.
    EXPECT_EQ(disk[511], 0x30);
    EXPECT_EQ(disk[512], 0x12);
    EXPECT_EQ(disk[1024 + 511], 0x30);  // copy 1
    EXPECT_EQ(disk[1024 + 512], 0x12);
}

TEST_F(FatMapTest, SixteenBitEntriesAndEveryCopyWritten) {
    make(16, 20, 5000);
    ASSERT_EQ(fat_map_set(&fat_, 4000, 0x1234), FatMapResult::ok);
    ASSERT_EQ(fat_map_commit(&fat_), FatMapResult::ok);
    std::vector<uint8_t> disk = on_disk(1, 40);
    for (uint32_t copy = 0; copy < 2; copy++) {
        // Entry 4000 lies at byte 8000 of its copy, and the copies are 20 sectors apart.
        EXPECT_EQ(disk[copy * 20 * 512 + 8000], 0x34);
        EXPECT_EQ(disk[copy * 20 * 512 + 8001], 0x12);
    }
    // The FAT is read again after fat_map_forget.
    fat_map_forget(&fat_);
    uint32_t v = 0;
    ASSERT_EQ(fat_map_get(&fat_, 4000, &v), FatMapResult::ok);
    EXPECT_EQ(v, 0x1234u);
    ASSERT_EQ(fat_map_set(&fat_, 4001, FAT_MAP_END), FatMapResult::ok);
    ASSERT_EQ(fat_map_commit(&fat_), FatMapResult::ok);
    // The end mark is cut to the entry width, here 16 bits.
    EXPECT_EQ(get_le16(&on_disk(1, 20)[8002]), 0xFFFF);
}

TEST_F(FatMapTest, TwentyEightBitEntriesKeepTheirUpperBits) {
    make(32, 600, 70000, "", 32);
    std::vector<uint8_t> sector(512, 0);
    put_le32(&sector[4 * 10], 0xA0000005);  // cluster 10, with bits the driver does not own
    put_disk(32, sector);
    uint32_t v = 0;
    ASSERT_EQ(fat_map_get(&fat_, 10, &v), FatMapResult::ok);
    EXPECT_EQ(v, 5u);
    ASSERT_EQ(fat_map_set(&fat_, 10, FAT_MAP_END), FatMapResult::ok);
    ASSERT_EQ(fat_map_set(&fat_, 69000, 0xFFFFFFFF), FatMapResult::ok);  // only 28 bits are stored
    ASSERT_EQ(fat_map_commit(&fat_), FatMapResult::ok);
    for (uint32_t copy = 0; copy < 2; copy++) {
        // The upper four bits, 0xA, survive the change, although fat_map_get() does not show them.
        EXPECT_EQ(get_le32(&on_disk(32 + copy * 600, 1)[40]), 0xAFFFFFFFu) << copy;
        // A sector holds 128 entries, so 69000 is in FAT sector 539 at entry 8, byte 32. Its upper
        // bits were 0 and stay 0.
        EXPECT_EQ(get_le32(&on_disk(32 + copy * 600 + 69000 / 128, 1)[69000 % 128 * 4]), 0x0FFFFFFFu) << copy;
    }
    ASSERT_EQ(fat_map_get(&fat_, 10, &v), FatMapResult::ok);
    EXPECT_EQ(v, FAT_MAP_END);
}

TEST_F(FatMapTest, WithoutMirroringOnlyTheActiveCopyIsUsed) {
    make(32, 600, 70000, "", 32);
    layout_.mirrored = false;
    layout_.active_fat = 1;
    std::vector<uint8_t> sector(512, 0);
    put_le32(&sector[4 * 7], 0x00000009);  // cluster 7 in copy 1 only
    // Sector 632 starts copy 1. Copy 0 still holds 0 for cluster 7, so reading the wrong copy
    // would show.
    put_disk(32 + 600, sector);
    uint32_t v = 0;
    ASSERT_EQ(fat_map_get(&fat_, 7, &v), FatMapResult::ok);
    EXPECT_EQ(v, 9u);
    ASSERT_EQ(fat_map_set(&fat_, 8, 0x1234), FatMapResult::ok);
    ASSERT_EQ(fat_map_commit(&fat_), FatMapResult::ok);
    EXPECT_EQ(get_le32(&on_disk(32 + 600, 1)[32]), 0x1234u);
    EXPECT_EQ(get_le32(&on_disk(32, 1)[32]), 0u);  // copy 0 untouched
}

TEST_F(FatMapTest, AllocatesTheNextFreeClusterAfterTheLastOneAllocated) {
    make(12, 1, 10);
    for (uint32_t c : {3u, 4u, 6u}) {
        ASSERT_EQ(fat_map_set(&fat_, c, FAT_MAP_END), FatMapResult::ok);
    }
    std::vector<uint32_t> got;
    for (int i = 0; i < 8; i++) {
        uint32_t c = 0;
        // A full disk is no error: the call gives ok and cluster 0, which callers must check for.
        // Ten clusters less three used ones leave seven to hand out, so the eighth call gets 0.
        ASSERT_EQ(fat_map_allocate(&fat_, &c), FatMapResult::ok);
        got.push_back(c);
    }
    // 2, then past the used 3 and 4 to 5, then 7 .. 11, then the disk is full.
    EXPECT_EQ(got, (std::vector<uint32_t>{2, 5, 7, 8, 9, 10, 11, 0}));
    EXPECT_EQ(fat_map_free_count(&fat_), 0u);
    // After freeing a chain the search goes on after the last allocated
    // cluster and wraps round to the start.
    ASSERT_EQ(fat_map_set(&fat_, 3, 4), FatMapResult::ok);
    // Frees 3 and 4, as 4 still holds an end mark.
    ASSERT_EQ(fat_map_free_chain(&fat_, 3), FatMapResult::ok);
    EXPECT_EQ(fat_map_free_count(&fat_), 2u);
    uint32_t c = 0;
    ASSERT_EQ(fat_map_allocate(&fat_, &c), FatMapResult::ok);
    // The last allocation was 11, the highest cluster, so the search starts over; 2 is in use and
    // 3 is the first free one.
    EXPECT_EQ(c, 3u);
}

TEST_F(FatMapTest, FreeingStopsOnLoopsAndNumbersOutsideTheVolume) {
    make(12, 1, 10);
    // 2 -> 3 -> 4 -> 2 (a loop), and 5 -> 99 (past the last cluster).
    ASSERT_EQ(fat_map_set(&fat_, 2, 3), FatMapResult::ok);
    ASSERT_EQ(fat_map_set(&fat_, 3, 4), FatMapResult::ok);
    ASSERT_EQ(fat_map_set(&fat_, 4, 2), FatMapResult::ok);
    ASSERT_EQ(fat_map_set(&fat_, 5, 99), FatMapResult::ok);
    // Coming back to 2 finds it already freed, and 99 lies past cluster 11. Both calls still give
    // ok, and all ten clusters end up free.
    ASSERT_EQ(fat_map_free_chain(&fat_, 2), FatMapResult::ok);
    ASSERT_EQ(fat_map_free_chain(&fat_, 5), FatMapResult::ok);
    EXPECT_EQ(fat_map_free_count(&fat_), 10u);
}

TEST_F(FatMapTest, AnUnreadableFatSectorFailsItsEntriesOnly) {
    make(16, 4, 900, "2");  // FAT sector 1 of copy 0 (entries 256-511)
    uint32_t v = 0;
    EXPECT_EQ(fat_map_get(&fat_, 100, &v), FatMapResult::ok);
    EXPECT_EQ(fat_map_get(&fat_, 300, &v), FatMapResult::unreadable);
    EXPECT_EQ(fat_map_get(&fat_, 600, &v), FatMapResult::ok);
    // Changing an entry needs the rest of its sector, so a set fails like a get.
    EXPECT_EQ(fat_map_set(&fat_, 300, 1), FatMapResult::unreadable);
    // The 256 entries that cannot be read are left out of the count and not taken for free.
    EXPECT_EQ(fat_map_free_count(&fat_), 900u - 256u);
}

TEST_F(FatMapTest, FsinfoGivesTheCountAndHintAndFollowsEveryChange) {
    make(32, 600, 70000, "", 32);
    put_fsinfo(50000, 1000);
    // The figure is taken from FSInfo without counting; the empty FAT would give 70,000.
    EXPECT_EQ(fat_map_known_free(&fat_), 50000u);
    EXPECT_EQ(fat_map_next_free(&fat_), 1000u);
    uint32_t c = 0;
    ASSERT_EQ(fat_map_allocate(&fat_, &c), FatMapResult::ok);
    EXPECT_EQ(c, 1000u);  // the search starts at the hint
    ASSERT_EQ(fat_map_set(&fat_, 20, FAT_MAP_END), FatMapResult::ok);
    ASSERT_EQ(fat_map_commit(&fat_), FatMapResult::ok);
    std::vector<uint8_t> fsinfo = on_disk(1, 1);
    // Both the allocation and the direct set of cluster 20 turn a free entry into a used one, so
    // 50,000 drops by two.
    EXPECT_EQ(get_le32(&fsinfo[488]), 49998u);
    EXPECT_EQ(get_le32(&fsinfo[492]), 1001u);
    EXPECT_EQ(get_le32(&fsinfo[0]), 0x41615252u);  // the rest as it was
    ASSERT_EQ(fat_map_free_chain(&fat_, 1000), FatMapResult::ok);
    ASSERT_EQ(fat_map_commit(&fat_), FatMapResult::ok);
    EXPECT_EQ(get_le32(&on_disk(1, 1)[488]), 49999u);

    // A count FSInfo does not know is counted once and then written.
    make(32, 600, 70000, "", 32);
    put_fsinfo(0xFFFFFFFF, 0xFFFFFFFF);
    // Asking for the known count does not start a count; fat_map_free_count() on the next line
    // does.
    EXPECT_EQ(fat_map_known_free(&fat_), 0xFFFFFFFFu);
    EXPECT_EQ(fat_map_free_count(&fat_), 70000u);
    ASSERT_EQ(fat_map_allocate(&fat_, &c), FatMapResult::ok);
    EXPECT_EQ(c, 2u);
    ASSERT_EQ(fat_map_commit(&fat_), FatMapResult::ok);
    EXPECT_EQ(get_le32(&on_disk(1, 1)[488]), 69999u);
    EXPECT_EQ(get_le32(&on_disk(1, 1)[492]), 3u);

    // Without its signatures FSInfo is neither believed nor written.
    make(32, 600, 70000, "", 32);
    put_fsinfo(123, 500);
    // Wipes only the first signature, and that is enough to make FSInfo count for nothing.
    put_disk(1, std::vector<uint8_t>(4, 0));
    EXPECT_EQ(fat_map_known_free(&fat_), 0xFFFFFFFFu);
    ASSERT_EQ(fat_map_allocate(&fat_, &c), FatMapResult::ok);
    EXPECT_EQ(c, 2u);
    ASSERT_EQ(fat_map_commit(&fat_), FatMapResult::ok);
    // The commit must leave the figures of such a sector alone, so 123 is still there.
    EXPECT_EQ(get_le32(&on_disk(1, 1)[488]), 123u);
}

TEST_F(FatMapTest, AFatLargerThanItsCache) {
    // 4 MB of FAT per copy against a cache of 2 MB.
    make(32, 8192, 1048000, "", 32);
    // If the cache grew to hold a whole FAT copy, this test would no longer show anything, so it
    // fails here first.
    ASSERT_LT(fat_.cache.byte_count, 8192u * 512);
    // A step of 97 is smaller than the 128 entries of a sector, so every FAT sector in use is
    // changed and changed sectors have to leave the cache before the commit.
    for (uint32_t c = 2; c <= layout_.max_cluster; c += 97) {
        ASSERT_EQ(fat_map_set(&fat_, c, c + 1 <= layout_.max_cluster ? c + 1 : FAT_MAP_END), FatMapResult::ok) << c;
    }
    ASSERT_EQ(fat_map_commit(&fat_), FatMapResult::ok);
    uint32_t set = 0;
    for (uint32_t c = 2; c <= layout_.max_cluster; c += 97) {
        set++;
        uint32_t at = 4 * c;
        uint32_t expected = c + 1 <= layout_.max_cluster ? c + 1 : 0x0FFFFFFF;
        // Both copies are checked, which shows that sectors pushed out of the cache early reached
        // each of them too.
        ASSERT_EQ(get_le32(&on_disk(32 + at / 512, 1)[at % 512]), expected) << c;
        ASSERT_EQ(get_le32(&on_disk(32 + 8192 + at / 512, 1)[at % 512]), expected) << c;
    }
    // Drops what is cached, so the count comes from the image. FSInfo has no signatures here, and
    // the entries are really counted.
    fat_map_forget(&fat_);
    EXPECT_EQ(fat_map_free_count(&fat_), layout_.cluster_count - set);
}

}  // namespace
