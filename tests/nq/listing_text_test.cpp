// The name column and the details of a listing line.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "listing.h"

namespace {

// Checks two formatters of listing text against exact strings: one spreads a file name over a
// fixed column, the other sets out size, date and time. Each table row holds an input and its
// expected text, and GoogleTest runs the matching TEST_P body once per row. The details rows get
// their input from entry_with, which packs a date and time into 16-bit DOS words.
struct NameCase {
    const char* name;  // of the test
    const char* shown;
    const char* column;
};

// A test's name is its case's name (GoogleTest would print the case's bytes).
template <typename Case> std::string case_name(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

class NameColumn : public ::testing::TestWithParam<NameCase> {};

TEST_P(NameColumn, IsTwelveCharacters) {
    char out[NAME_COLUMN_WIDTH + 1];
    name_column_text(GetParam().shown, out);
    EXPECT_EQ(std::string(out), GetParam().column);
}

// Eight places for the name, a space, three for the extension: readme.txt gets two blanks after
// readme, then the space. The names . and .. stay whole instead of being split at a dot.
INSTANTIATE_TEST_SUITE_P(Table, NameColumn,
                         ::testing::Values(NameCase{"LowerCase", "readme.txt", "readme   txt"},
                                           NameCase{"EightDotThree", "abcdefgh.ext", "abcdefgh ext"},
                                           NameCase{"OneDotOne", "a.b", "a        b  "},
                                           NameCase{"NoExtension", "NOEXT", "NOEXT       "},
                                           NameCase{"Dot", ".", ".           "},
                                           NameCase{"DotDot", "..", "..          "},
                                           NameCase{"TrailingDot", "trail.", "trail       "},
                                           NameCase{"ControlBytes", "\x82\x01x.t\x7f", "\x82?x      t? "}),
                         case_name<NameCase>);

FindData entry_with(uint8_t attribute, uint32_t size, int year, int month, int day, int hour, int minute) {
    FindData entry;
    std::memset(&entry, 0, sizeof entry);
    entry.attribute = attribute;
    entry.size = size;
    // Years since 1980 take the top seven bits, so 2107 is the last that fits. 1987-03-01 gives 7
    // * 512 + 3 * 32 + 1 = 3681.
    entry.date = static_cast<uint16_t>((year - 1980) * 512 + month * 32 + day);
    entry.time = static_cast<uint16_t>(hour * 2048 + minute * 32);
    return entry;
}

struct DetailsCase {
    const char* name;  // of the test
    FindData entry;
    const char* details;
};

class Details : public ::testing::TestWithParam<DetailsCase> {};

TEST_P(Details, AreTwentyNineCharacters) {
    char out[DETAILS_MAX + 1];
    details_text(GetParam().entry, out);
    EXPECT_EQ(std::string(out), GetParam().details);
    // A size too wide for its field widens the details by what it needs.
    size_t wider = GetParam().entry.size >= 100000000 ? (GetParam().entry.size >= 1000000000 ? 3 : 1) : 0;
    // 99,999,999 still fits; 100,000,000 is one character longer, and 4,294,967,295 three: two
    // digits and a comma.
    EXPECT_EQ(std::strlen(out), static_cast<size_t>(DETAILS_WIDTH) + wider);
}

// Hours 0 and 12 both show as 12, told apart by a and p.
INSTANTIATE_TEST_SUITE_P(
    Table, Details,
    ::testing::Values(
        DetailsCase{"Afternoon", entry_with(0x20, 6, 1987, 3, 1, 13, 5), "          6   3-01-87   1:05p"},
        DetailsCase{"Directory", entry_with(0x10, 0, 1990, 12, 25, 9, 0), "    <DIR>    12-25-90   9:00a"},
        DetailsCase{"Midnight", entry_with(0x20, 1234567, 2000, 1, 9, 0, 0), "  1,234,567   1-09-00  12:00a"},
        DetailsCase{"EightDigits", entry_with(0x20, 99999999, 2107, 11, 30, 12, 59), " 99,999,999  11-30-07  12:59p"},
        DetailsCase{"NineDigits", entry_with(0x20, 100000000, 1999, 2, 3, 4, 5), " 100,000,000   2-03-99   4:05a"},
        DetailsCase{"NineNines", entry_with(0x20, 999999999, 1999, 2, 3, 4, 5), " 999,999,999   2-03-99   4:05a"},
        DetailsCase{"LargestSize", entry_with(0x21, 0xFFFFFFFFu, 1980, 1, 1, 23, 59),
                    " 4,294,967,295   1-01-80  11:59p"}),
    case_name<DetailsCase>);

}  // namespace
