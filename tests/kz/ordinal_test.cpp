// Ordinal suffixes of the pass headings and cluster error lines.
#include <gtest/gtest.h>

#include <string>

#include "ordinal.h"

namespace {

struct OrdinalCase {
    uint16_t n;
    const char* suffix;
};

// clang-format off
const OrdinalCase CASES[] = {
    {0, "th"},   {1, "st"},   {2, "nd"},   {3, "rd"},   {4, "th"},    {9, "th"},    {10, "th"},
    {11, "th"},  {12, "th"},  {13, "th"},  {14, "th"},  {19, "th"},   {20, "th"},   {21, "st"},
    {22, "nd"},  {23, "rd"},  {101, "st"}, {111, "th"}, {112, "th"},  {113, "th"},  {122, "nd"},
    {301, "st"}, {1000, "th"}, {1011, "th"}, {4093, "rd"}, {65511, "th"}, {65521, "st"}, {65535, "th"},
};
// clang-format on

TEST(OrdinalSuffix, FollowsTheLastTwoDigits) {
    for (const OrdinalCase& c : CASES) EXPECT_EQ(std::string(ordinal_suffix(c.n)), c.suffix) << c.n;
}

}  // namespace
