// The windows through which the tools below the file system see an exFAT
// volume's bitmap and FAT: bytes found across extents, changed sectors and
// only those written (also when a changed window gives its slot to another),
// and a failed write reported by the next flush; and an entry set's checksum,
// the same for the set erased as in use.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "dos/console.h"
#include "dos/dos_internal.h"
#include "dos/machine_select.h"
#include "drives/drive_table.h"
#include "platform/dos.h"
#include "utillib/exfat.h"
#include "utillib/frame.h"
#include "utility_disk_test.h"

namespace {

constexpr uint32_t SECTOR = 512;

struct Write {
    uint32_t first;
    uint32_t count;
};

// Sectors in memory behind the drive interface, with a record of writes
// and sectors whose writes fail.
class SectorDisk : public SectorOnlyDrive {
public:
    explicit SectorDisk(uint32_t sectors) : bytes(static_cast<size_t>(sectors) * SECTOR) {
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i / SECTOR);
    }
    void layout(DriveLayout* out) override { *out = DriveLayout{}; }
    DosError read_sectors(uint32_t first, uint32_t count, std::span<uint8_t> buffer) override {
        if ((static_cast<size_t>(first) + count) * SECTOR > bytes.size()) return DosError{0x0408};
        if (static_cast<size_t>(count) * SECTOR > buffer.size()) return DosError{0x0408};
        std::memcpy(buffer.data(), bytes.data() + static_cast<size_t>(first) * SECTOR,
                    static_cast<size_t>(count) * SECTOR);
        return DosError::ok;
    }
    DosError write_sectors(uint32_t first, uint32_t count, std::span<const uint8_t> buffer) override {
        writes.push_back({first, count});
        if (static_cast<size_t>(count) * SECTOR > buffer.size()) return DosError{0x0408};
        for (uint32_t s = first; s < first + count; ++s)
            if (s == failing) return DosError{0x040A};
        std::memcpy(bytes.data() + static_cast<size_t>(first) * SECTOR, buffer.data(),
                    static_cast<size_t>(count) * SECTOR);
        return DosError::ok;
    }
    int flush() override { return 0; }

    std::vector<uint8_t> bytes;
    std::vector<Write> writes;
    uint32_t failing = UINT32_MAX;
};

class ExfatRegionTest : public ::testing::Test {
protected:
    void SetUp() override {
        utility_test_start();
        auto disk = std::make_unique<SectorDisk>(1024);
        disk_ = disk.get();
        drive_table_set(0, std::move(disk));
        dos_reset(0);
    }
    void TearDown() override {
        drive_table_clear();
        dos_reset(2);
    }
    SectorDisk* disk_ = nullptr;
};

// 2 windows of 128 sectors in memory over 400 sectors in two extents:
// sectors 100-299, then 600-799.
TEST_F(ExfatRegionTest, BytesComeFromTheExtentsInOrderAndOnlyChangedSectorsAreWritten) {
    ExfatRegion region{};
    region_init(&region, 0, SECTOR, {{100, 200}, {600, 200}}, 400 * SECTOR, 2);
    const struct {
        uint64_t offset;
        uint32_t sector;  // the disk sector it lies in (each sector's bytes hold its number's low byte)
    } cases[] = {{0, 100}, {199 * SECTOR + 511, 299}, {200 * SECTOR, 600}, {399 * SECTOR, 799}};
    for (const auto& c : cases) {
        const uint8_t* b = region_byte(&region, c.offset);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(*b, static_cast<uint8_t>(c.sector)) << c.offset;
    }
    EXPECT_EQ(region_byte(&region, 400 * SECTOR), nullptr);

    // Changes in three windows with two slots: the first is written out when
    // its slot is taken, the others at the flush; each as its own sectors.
    *region_byte_for_change(&region, 5 * SECTOR) = 0xA1;        // window 0, disk 105
    *region_byte_for_change(&region, 7 * SECTOR + 3) = 0xA2;    // window 0, disk 107
    *region_byte_for_change(&region, 130 * SECTOR) = 0xB1;      // window 1, disk 230
    *region_byte_for_change(&region, 260 * SECTOR + 9) = 0xC1;  // window 2, disk 660
    EXPECT_EQ(disk_->writes.size(), 1u);
    EXPECT_EQ(region_flush(&region), 0);
    ASSERT_EQ(disk_->writes.size(), 3u);
    EXPECT_EQ(disk_->writes[0].first, 105u);
    EXPECT_EQ(disk_->writes[0].count, 3u);
    uint32_t rest[2] = {disk_->writes[1].first, disk_->writes[2].first};
    std::sort(rest, rest + 2);
    EXPECT_EQ(rest[0], 230u);
    EXPECT_EQ(rest[1], 660u);
    EXPECT_EQ(disk_->bytes[105 * SECTOR], 0xA1);
    EXPECT_EQ(disk_->bytes[107 * SECTOR + 3], 0xA2);
    EXPECT_EQ(disk_->bytes[106 * SECTOR], 106);
    EXPECT_EQ(disk_->bytes[231 * SECTOR], 231);
    EXPECT_EQ(disk_->bytes[230 * SECTOR], 0xB1);
    EXPECT_EQ(disk_->bytes[660 * SECTOR + 9], 0xC1);
    EXPECT_EQ(region_flush(&region), 0);
    EXPECT_EQ(disk_->writes.size(), 3u);  // nothing changed since
}

TEST_F(ExfatRegionTest, AWriteThatFailedWhenItsSlotWasTakenIsReportedByTheNextFlush) {
    ExfatRegion region{};
    region_init(&region, 0, SECTOR, {{100, 400}}, 400 * SECTOR, 1);
    disk_->failing = 101;
    *region_byte_for_change(&region, 1 * SECTOR) = 1;
    ASSERT_NE(region_byte(&region, 300 * SECTOR), nullptr);  // the slot goes to window 2
    disk_->failing = UINT32_MAX;
    EXPECT_EQ(region_flush(&region), 1);
    EXPECT_EQ(region_flush(&region), 0);
}

// Sectors past the windows across two extents (disk 198-199, then 600):
// a buffer one byte short of them is refused before any call, so that
// nothing of it, nor of the disk, changes; a whole one moves them.
TEST_F(ExfatRegionTest, SectorsPastTheWindowsTakeABufferThatHoldsThemAll) {
    ExfatRegion region{};
    region_init(&region, 0, SECTOR, {{100, 100}, {600, 100}}, 200 * SECTOR, 1);
    std::vector<uint8_t> buffer(4 * SECTOR, 0xEE);
    std::span<uint8_t> short_span = std::span<uint8_t>(buffer).first(3 * SECTOR - 1);
    EXPECT_EQ(region_read_sectors(region, 98, 3, short_span), 1);
    EXPECT_EQ(buffer, std::vector<uint8_t>(4 * SECTOR, 0xEE));
    EXPECT_EQ(region_write_sectors(region, 98, 3, short_span), 1);
    EXPECT_TRUE(disk_->writes.empty());

    ASSERT_EQ(region_read_sectors(region, 98, 3, std::span<uint8_t>(buffer).first(3 * SECTOR)), 0);
    EXPECT_EQ(buffer[0], 198);
    EXPECT_EQ(buffer[SECTOR], 199);
    EXPECT_EQ(buffer[2 * SECTOR], static_cast<uint8_t>(600));
    EXPECT_EQ(buffer[3 * SECTOR], 0xEE);
    ASSERT_EQ(region_write_sectors(region, 98, 3, std::span<const uint8_t>(buffer).first(3 * SECTOR)), 0);
    ASSERT_EQ(disk_->writes.size(), 2u);  // one call an extent
    EXPECT_EQ(disk_->writes[0].first, 198u);
    EXPECT_EQ(disk_->writes[1].first, 600u);
}

TEST_F(ExfatRegionTest, SetChecksumTakesTheInUseBitsAsSet) {
    // A set of three entries: the checksum leaves out its own two bytes and
    // counts each type with its in-use bit set, erased or not.
    uint8_t set[96] = {};
    set[0] = 0x85;
    set[1] = 2;
    set[32] = 0xC0;
    set[64] = 0xC1;
    set[66] = 'a';
    uint16_t live = exfat_set_checksum(set, 3);
    EXPECT_EQ(exfat_set_checksum(set, 3, true), live);
    set[0] = 0x05;
    set[32] = 0x40;
    set[64] = 0x41;
    set[2] = 0x12;
    set[3] = 0x34;
    EXPECT_EQ(exfat_set_checksum(set, 3, true), live);
    set[66] = 'b';  // and it is a checksum of the rest
    EXPECT_NE(exfat_set_checksum(set, 3, true), live);
}

}  // namespace
