// The bad-sector list of DOSDRIVE_x_BAD: parsing and the runs of good sectors.
#include <gtest/gtest.h>

#include "fat/bad_sectors.h"

namespace {

// The ranges are compared only when ok is true, so refused texts leave them empty.
struct ParseCase {
    const char* text;
    bool ok;
    std::vector<BadSectorRange> ranges;
};

TEST(BadSectors, ParsesListsAndRefusesMalformedOnes) {
    const ParseCase cases[] = {
        {"", true, {}},
        {"   ", true, {}},
        {"12", true, {{12, 12}}},
        {"12,100-120", true, {{12, 12}, {100, 120}}},
        {" 100 - 120 , 12 ", true, {{12, 12}, {100, 120}}},
        {"5-9,7-12,13,40", true, {{5, 13}, {40, 40}}},  // overlapping and adjacent ranges merge
        {"0,4294967295", true, {{0, 0}, {4294967295u, 4294967295u}}},
        {"12,", false, {}},
        {",12", false, {}},
        {"12;13", false, {}},
        {"20-10", false, {}},
        {"1-", false, {}},
        {"abc", false, {}},
        {"4294967296", false, {}},
        {"-5", false, {}},
    };
    for (const ParseCase& c : cases) {
        BadSectorList list;
        std::string reason;
        bool ok = parse_bad_sectors(c.text, &list, &reason);
        EXPECT_EQ(ok, c.ok) << c.text;
        if (!c.ok) {
            // A refusal has to come with a reason. What it leaves in the list is not checked.
            EXPECT_FALSE(reason.empty()) << c.text;
            continue;
        }
        // This must stop the test on a mismatch, because the loop below indexes both vectors by
        // the expected size.
        ASSERT_EQ(list.ranges.size(), c.ranges.size()) << c.text;
        for (size_t i = 0; i < c.ranges.size(); i++) {
            EXPECT_EQ(list.ranges[i].first, c.ranges[i].first) << c.text;
            EXPECT_EQ(list.ranges[i].last, c.ranges[i].last) << c.text;
        }
    }
}

TEST(BadSectors, CountsTheGoodSectorsBeforeTheFirstBadOne) {
    BadSectorList list;
    std::string reason;
    ASSERT_TRUE(parse_bad_sectors("12,100-120", &list, &reason));
    // clang-format off
    struct {
        // A run that starts inside a bad range gives 0, as 110 does within 100-120. Otherwise the
        // run ends just before the next bad sector: from 13 with count 88 the sectors 13 to 99 are
        // good, which is 87, and 100 is bad.
        uint32_t first, count, good;
    } cases[] = {
        {0, 12, 12}, {0, 13, 12}, {0, 100, 12}, {12, 1, 0}, {13, 87, 87},
        {13, 88, 87}, {110, 5, 0}, {120, 1, 0}, {121, 1000, 1000}, {99, 2, 1},
    };
    // clang-format on
    for (const auto& c : cases) {
        EXPECT_EQ(good_sectors_from(list, c.first, c.count), c.good) << c.first << "+" << c.count;
    }
    // With no bad ranges the whole count comes back.
    BadSectorList empty;
    EXPECT_EQ(good_sectors_from(empty, 0, 65535), 65535u);
}

}  // namespace
