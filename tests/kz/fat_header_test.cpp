// The FAT header sector a plain wipe writes to every FAT copy.
#include <gtest/gtest.h>

#include <vector>

#include "fat_header.h"

namespace {

struct HeaderCase {
    uint32_t saved;  // the old first 4 bytes, byte 0 lowest
    int fat16;
    uint8_t expected[4];
};

const HeaderCase CASES[] = {
    {0xFFFFFFF8, 1, {0xF8, 0xFF, 0xFF, 0xFF}},  // 16-bit: reserved entry 1 kept whole
    {0x7FFFFFF8, 1, {0xF8, 0xFF, 0xFF, 0x00}},  // 16-bit: a fourth byte other than FFh becomes 0
    {0x00FFFFF0, 0, {0xF0, 0xFF, 0xFF, 0x00}},  // 12-bit: cluster 2 was free
    {0x03FFFFF0, 0, {0xF0, 0xFF, 0xFF, 0x00}},  // 12-bit: cluster 2 chained to 3
    {0xFFFFFFF9, 0, {0xF9, 0xFF, 0xFF, 0x00}},  // 12-bit: cluster 2 ended its chain (FFFh)
};

TEST(FatHeader, KeepsTheReservedEntriesAndZeroesTheRest) {
    for (const HeaderCase& c : CASES) {
        std::vector<uint8_t> sector(512, 0xAA);
        make_fat_header(sector.data(), static_cast<uint16_t>(sector.size()), c.saved, c.fat16);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(sector[i], c.expected[i]) << std::hex << c.saved << " byte " << i;
        for (size_t i = 4; i < sector.size(); ++i) ASSERT_EQ(sector[i], 0) << "byte " << i;
    }
}

}  // namespace
