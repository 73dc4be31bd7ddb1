// The rounded length of a file: its length rounded up to whole clusters,
// with the count of clusters held in 32 bits and a result that must fit 32.
#include <gtest/gtest.h>

#include <cstdint>

#include "file_engine.h"

namespace {

TEST(RoundedLength, WholeClusters) {
    const struct {
        uint32_t length;
        uint32_t cluster;
        uint32_t rounded;
    } cases[] = {
        {0, 512, 0},
        {1, 1024, 1024},
        {1023, 1024, 1024},
        {1024, 1024, 1024},
        {1025, 1024, 2048},
        {5000, 512, 5120},
        {300000, 4096, 303104},
        // More than 65,535 clusters: the count is not cut to 16 bits.
        {300u * 1024 * 1024 + 1, 4096, 300u * 1024 * 1024 + 4096},
        {0xFFFEFFFFu, 32768, 0xFFFF0000u},
    };
    for (const auto& c : cases) {
        uint8_t fits = 0;
        EXPECT_EQ(rounded_length_of(c.length, c.cluster, &fits), c.rounded) << c.length << " " << c.cluster;
        EXPECT_EQ(fits, 1) << c.length;
    }
}

TEST(RoundedLength, TooLongForThirtyTwoBits) {
    const struct {
        uint32_t length;
        uint32_t cluster;
    } cases[] = {{0xFFFFFFFFu, 512}, {0xFFFFFFFFu, 4096}, {0xFFFF8001u, 32768}, {1, 0}};
    for (const auto& c : cases) {
        uint8_t fits = 1;
        EXPECT_EQ(rounded_length_of(c.length, c.cluster, &fits), 0u) << c.length;
        EXPECT_EQ(fits, 0) << c.length << " " << c.cluster;
    }
}

}  // namespace
