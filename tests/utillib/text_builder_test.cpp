// The bounded appender: what fits is kept, what does not is cut and said,
// and nothing is written past the buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <span>
#include <string>

#include "utillib/text_builder.h"

namespace {

struct BoundsCase {
    int capacity;  // bytes of the buffer given to the builder
    const char* first;
    const char* second;
    const char* text;  // what the buffer holds afterwards
    bool cut;
};

TEST(TextBuilder, KeepsWhatFitsCutsTheRestAndStaysInItsBuffer) {
    // clang-format off
    const BoundsCase cases[] = {
        {8, "abc", "def", "abcdef", false},   // room to spare
        {7, "abc", "def", "abcdef", false},   // exactly full, the zero included
        {6, "abc", "def", "abcde", true},     // the second piece cut
        {4, "abcdef", "", "abc", true},       // the first piece cut
        {4, "abc", "d", "abc", true},         // full, then one more
        {1, "a", "", "", true},               // room for the zero only
        {1, "", "", "", false},               // nothing asked, nothing cut
        {0, "a", "b", "", true},              // no bytes at all
        {0, "", "", "", false},
        {16, "", "x", "x", false},
    };
    // clang-format on
    for (const BoundsCase& c : cases) {
        // Guard bytes on both sides catch a write outside the given span.
        char memory[24];
        std::memset(memory, '#', sizeof memory);
        TextBuilder out(std::span<char>(memory + 4, static_cast<std::size_t>(c.capacity)));
        out.append(c.first);
        out.append(c.second);
        EXPECT_STREQ(out.text(), c.text) << c.capacity << " " << c.first << c.second;
        EXPECT_EQ(out.length(), static_cast<int>(std::strlen(c.text)));
        EXPECT_EQ(out.cut(), c.cut) << c.capacity << " " << c.first << c.second;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(memory[i], '#');
        for (int i = 4 + c.capacity; i < static_cast<int>(sizeof memory); ++i) EXPECT_EQ(memory[i], '#') << i;
        if (c.capacity > 0) {
            EXPECT_EQ(memory[4 + out.length()], '\0');
        }
    }
}

TEST(TextBuilder, AnArrayGivesItsOwnSize) {
    char buffer[5] = "XXXX";
    TextBuilder out(buffer);
    EXPECT_EQ(out.capacity(), 5);
    EXPECT_STREQ(buffer, "");  // starts empty
    out.append("hello");
    EXPECT_STREQ(buffer, "hell");
    EXPECT_TRUE(out.cut());
}

TEST(TextBuilder, PadsToAColumnWithinItsBuffer) {
    char buffer[6];
    TextBuilder out(buffer);
    out.append('a');
    out.pad_to(3);
    EXPECT_STREQ(buffer, "a  ");
    EXPECT_FALSE(out.cut());
    EXPECT_EQ(out.last(), ' ');
    out.pad_to(40);  // stops at the buffer's end
    EXPECT_STREQ(buffer, "a    ");
    EXPECT_TRUE(out.cut());
}

TEST(TextBuilder, KeepsCountingCutOnceSet) {
    char buffer[3];
    TextBuilder out(buffer);
    out.append("abc");
    out.append("");
    EXPECT_TRUE(out.cut());
    EXPECT_EQ(out.last(), 'b');
}

}  // namespace
