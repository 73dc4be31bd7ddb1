// The absolute sector services on real FAT and exFAT images, through the DOS
// layer: a buffer is a span that must hold the sectors asked for.  A span
// one byte short is refused with the error word of a sector out of reach,
// nothing is written into memory past it (guard bytes stay as they were),
// and a refused write leaves the image as it was (on exFAT not even marked
// in use).  A span that holds them moves exactly them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <ostream>
#include <span>
#include <string>
#include <unistd.h>
#include <vector>

#include "drives/drive_table.h"
#include "exfat/exfat_drive.h"
#include "platform/dos.h"

namespace {

constexpr uint32_t BPS = 512;
constexpr uint16_t COUNT = 3;
constexpr uint8_t GUARD = 0xA5;
constexpr DosError OUT_OF_REACH = DosError{0x0408};

std::vector<uint8_t> host_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Volume {
    const char* what;
    const char* make;  // the commands that make the image at $IMAGE
    bool old_form;     // the 16-bit form reaches it
};

const Volume VOLUMES[] = {
    {"FAT12", "mkfs.fat -C -F 12 \"$IMAGE\" 1440", true},
    {"exFAT", "truncate -s 8M \"$IMAGE\" && mkfs.exfat \"$IMAGE\"", false},
};

void PrintTo(const Volume& v, std::ostream* out) { *out << v.what; }

class AbsoluteSectors : public ::testing::TestWithParam<Volume> {
protected:
    void SetUp() override {
        char name[] = "/tmp/absolute-XXXXXX";
        int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        close(fd);
        unlink(name);
        image_ = name;
        std::string command = std::string("IMAGE=") + name + "; " + GetParam().make + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        std::string reason;
        std::unique_ptr<Drive> drive = open_volume_drive(image_, "", &reason);
        ASSERT_TRUE(drive) << reason;
        drive_table_clear();
        drive_table_set(0, std::move(drive));
    }
    void TearDown() override {
        drive_table_clear();
        unlink(image_.c_str());
    }

    // A read in every form that reaches the volume into the first `bytes`
    // of a buffer of COUNT sectors and a guard sector, filled with GUARD.
    std::vector<std::pair<DosError, std::vector<uint8_t>>> reads(size_t bytes) {
        std::vector<std::pair<DosError, std::vector<uint8_t>>> out;
        for (bool old_form : {true, false}) {
            if (old_form && !GetParam().old_form) continue;
            std::vector<uint8_t> buffer((COUNT + 1) * BPS, GUARD);
            std::span<uint8_t> given = std::span<uint8_t>(buffer).first(bytes);
            DosError r = old_form ? dos_absolute_read(0, FirstSector{0}, SectorCount{COUNT}, given)
                                  : dos_absolute_read_long(0, FirstSector{0}, SectorCount{COUNT}, given);
            out.emplace_back(r, buffer);
        }
        return out;
    }

    std::string image_;
};

TEST_P(AbsoluteSectors, AShortBufferIsRefusedAndNothingPastItIsTouched) {
    for (const auto& [result, buffer] : reads(COUNT * BPS - 1)) {
        EXPECT_EQ(result, OUT_OF_REACH);
        EXPECT_EQ(buffer, std::vector<uint8_t>((COUNT + 1) * BPS, GUARD));
    }
    for (const auto& [result, buffer] : reads(0)) {
        EXPECT_EQ(result, OUT_OF_REACH);
        EXPECT_EQ(buffer, std::vector<uint8_t>((COUNT + 1) * BPS, GUARD));
    }
}

TEST_P(AbsoluteSectors, ABufferThatHoldsTheSectorsGetsExactlyThem) {
    std::vector<uint8_t> disk = host_bytes(image_);
    ASSERT_GE(disk.size(), (COUNT + 1) * BPS);
    std::vector<uint8_t> expected(disk.begin(), disk.begin() + COUNT * BPS);
    expected.resize((COUNT + 1) * BPS, GUARD);
    for (size_t bytes : {static_cast<size_t>(COUNT * BPS), static_cast<size_t>((COUNT + 1) * BPS)}) {
        for (const auto& [result, buffer] : reads(bytes)) {
            EXPECT_EQ(result, DosError::ok);
            EXPECT_EQ(buffer, expected);  // a longer buffer keeps what lies past the sectors
        }
    }
}

TEST_P(AbsoluteSectors, AShortWriteIsRefusedAndTheImageStaysAsItWas) {
    std::vector<uint8_t> before = host_bytes(image_);
    std::vector<uint8_t> from(COUNT * BPS, 0x5A);
    std::span<const uint8_t> short_span = std::span<const uint8_t>(from).first(COUNT * BPS - 1);
    for (bool old_form : {true, false}) {
        if (old_form && !GetParam().old_form) continue;
        DosError r = old_form ? dos_absolute_write(0, FirstSector{1}, SectorCount{COUNT}, short_span)
                              : dos_absolute_write_long(0, FirstSector{1}, SectorCount{COUNT}, short_span);
        EXPECT_EQ(r, OUT_OF_REACH);
    }
    EXPECT_EQ(host_bytes(image_), before);  // nor marked in use
    dos_disk_reset();
    EXPECT_EQ(host_bytes(image_), before);

    // The same write with the whole buffer reaches the image.
    ASSERT_EQ(dos_absolute_write_long(0, FirstSector{1}, SectorCount{COUNT}, from), DosError::ok);
    dos_disk_reset();
    std::vector<uint8_t> after = host_bytes(image_);
    EXPECT_EQ(std::vector<uint8_t>(after.begin() + BPS, after.begin() + (COUNT + 1) * BPS), from);
}

INSTANTIATE_TEST_SUITE_P(Volumes, AbsoluteSectors, ::testing::ValuesIn(VOLUMES),
                         [](const ::testing::TestParamInfo<Volume>& info) { return std::string(info.param.what); });

}  // namespace
