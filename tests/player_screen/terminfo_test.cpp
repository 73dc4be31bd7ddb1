// Reading the colours of a terminal type from compiled terminfo entries.
#include <gtest/gtest.h>

#include <vector>

#include "pc/terminfo_colours.h"

namespace {

// An entry with `numbers` numeric capabilities, "colors" (number 13) set
// to `colours` when there is room for it.
std::vector<unsigned char> entry(int magic, int numbers, long colours, int name_bytes = 5, int bools = 2) {
    std::vector<unsigned char> b = {static_cast<unsigned char>(magic),
                                    static_cast<unsigned char>(magic >> 8),
                                    static_cast<unsigned char>(name_bytes),
                                    0,
                                    static_cast<unsigned char>(bools),
                                    0,
                                    static_cast<unsigned char>(numbers),
                                    0,
                                    0,
                                    0,
                                    0,
                                    0};
    b.insert(b.end(), static_cast<size_t>(name_bytes), 'n');
    b.insert(b.end(), static_cast<size_t>(bools), 1);
    if (b.size() % 2) b.push_back(0);
    int width = magic == 0432 ? 2 : 4;
    for (int i = 0; i < numbers; ++i) {
        long v = i == 13 ? colours : -1;
        for (int k = 0; k < width; ++k)
            b.push_back(static_cast<unsigned char>(static_cast<unsigned long>(v) >> (8 * k)));
    }
    return b;
}

TEST(Terminfo, ColoursFromCompiledEntries) {
    struct Case {
        std::vector<unsigned char> bytes;
        int colours;
    } cases[] = {
        {entry(0432, 15, 8), 8},
        {entry(0432, 15, 256, 6, 3), 256},  // an odd offset is padded first
        {entry(01036, 15, 0x1000000), 0x1000000},
        {entry(0432, 7, 0), 0},    // no "colors" at all: none
        {entry(0432, 15, -1), 0},  // absent
        {entry(0433, 15, 8), -1},  // no terminfo entry
        {std::vector<unsigned char>(5, 0), -1},
    };
    for (const Case& c : cases) EXPECT_EQ(terminfo_entry_colours(c.bytes.data(), c.bytes.size()), c.colours);
    // Cut short before the number: not readable.
    std::vector<unsigned char> cut = entry(0432, 15, 8);
    cut.resize(cut.size() - 4);
    EXPECT_EQ(terminfo_entry_colours(cut.data(), cut.size()), -1);
}

TEST(Terminfo, NamesThatWouldBeAPathAreNotLookedUp) {
    for (const char* name : {"", "../../etc/passwd", "a/b", ".hidden"}) EXPECT_EQ(terminfo_colours(name), -1) << name;
    EXPECT_EQ(terminfo_colours(nullptr), -1);
}

}  // namespace
