// Text formatting: numbers, long numbers, times and pieces that follow one another.
#include <gtest/gtest.h>

#include <string>

#include "utillib/console.h"

namespace {

// Checks text formatting against tables of values and expected strings, comparing the whole string
// and, where a call takes one, the running index. Such a call writes at the index, ends the text
// with a zero and leaves the index on that zero, so the next piece overwrites it and continues.
// Times instead come back through a pointer to a shared buffer.
struct NumberCase {
    uint16_t value;
    int16_t width_code;
    const char* text;
};

TEST(NumberText, FormatsByWidthCode) {
    // clang-format off
    const NumberCase cases[] = {
        {0, 3, "  0"},        {0, 100, "no"},        {1234, 0, "1,234"},   {1234, -1, "1234"},
        {65535, 0, "65,535"}, {1987, 2, "87"},       {12345, 3, "345"},    {5, 0, "5"},
        {999, 0, "999"},      {1000, 0, "1,000"},    {105, 2, "05"},       {7, 102, " 7"},
        {0, 102, "no"},       {42, 21, "42"},        {42, -2, "42"},       {42, 20, "                  42"},
        {65535, -1, "65535"}, {1234, 5, "1,234"},    {1234, 4, ",234"},    {0, 0, "0"},
        {12345, 10, "    12,345"}, {3, 1, "3"},      {12, 1, "2"},
    };
    // clang-format on
    for (const NumberCase& c : cases) {
        char buffer[32] = "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX";
        TextBuilder out(buffer);
        number_text(out, c.value, c.width_code);
        EXPECT_STREQ(buffer, c.text) << c.value << " width " << c.width_code;
        EXPECT_EQ(out.length(), static_cast<int>(std::string(c.text).size())) << c.value;
        EXPECT_FALSE(out.cut());
    }
}

TEST(NumberText, WritesAtTheStartOfANewBuilder) {
    char buffer[16] = "something";
    TextBuilder out(buffer);
    number_text(out, 54321, 0);
    EXPECT_STREQ(buffer, "54,321");
}

struct LongCase {
    uint32_t value;
    int16_t width;
    const char* text;
};

TEST(LongNumberText, FormatsWithCommasAndStars) {
    // clang-format off
    const LongCase cases[] = {
        {1234567, 13, "    1,234,567"}, {1234567, 5, "*****"},       {0, 0, "0"},
        {4294967295u, 0, "4,294,967,295"}, {4294967295u, 13, "4,294,967,295"},
        {4294967295u, 12, "************"}, {1000, 5, "1,000"},        {999, 6, "   999"},
        {123, 21, "123"},                 {123, -1, "123"},          {65536, 0, "65,536"},
    };
    // clang-format on
    for (const LongCase& c : cases) {
        char buffer[32];
        TextBuilder out(buffer);
        long_number_text(out, c.value, c.width);
        EXPECT_STREQ(buffer, c.text) << c.value << " width " << c.width;
        EXPECT_EQ(out.length(), static_cast<int>(std::string(c.text).size()));
    }
}

struct FigureCase {
    const char* before;  // the text the field follows
    uint64_t value;
    int16_t width;
    const char* text;  // before and the figure
};

TEST(FigureText, AFigureThatFitsIsLongNumberTextsAndAWideOneIsWrittenWhole) {
    // clang-format off
    const FigureCase cases[] = {
        // Fitting, as long_number_text writes them.
        {" found", 1234567, 13, " found    1,234,567"}, {" ", 99999999, 10, " 99,999,999"},
        {"", 0, 10, "         0"},                       {"x", 5, 0, "x5"},
        {" ", 1066598400, 13, " 1,066,598,400"},
        // Too wide: whole, the line widened, one blank where it would touch the text.
        {" ", 999999999, 10, " 999,999,999"},           {" found", 1066598400, 13, " found 1,066,598,400"},
        {" found", 68719476736ull, 13, " found 68,719,476,736"},
        {"", 4294967295u, 10, "4,294,967,295"},         {"name", 10000000, 10, "name 10,000,000"},
        {" found", 18446744073709551615ull, 13, " found 18,446,744,073,709,551,615"},
    };
    // clang-format on
    for (const FigureCase& c : cases) {
        char buffer[64];
        TextBuilder out(buffer);
        out.append(c.before);
        figure_text(out, c.value, c.width);
        EXPECT_STREQ(buffer, c.text) << c.value << " width " << c.width;
        EXPECT_EQ(out.length(), static_cast<int>(std::string(c.text).size()));
        // Where long_number_text gives no stars, figure_text gives what it gives.
        if (c.value <= 0xFFFFFFFFu &&
            std::string(c.text).find(' ', std::string(c.before).size()) != std::string::npos &&
            std::string(c.text).size() == std::string(c.before).size() + static_cast<size_t>(c.width)) {
            char old[64];
            TextBuilder old_out(old);
            old_out.append(c.before);
            long_number_text(old_out, static_cast<uint32_t>(c.value), c.width);
            EXPECT_STREQ(buffer, old) << c.value;
        }
    }
}

struct TimeCase {
    uint16_t hour;
    uint16_t minute;
    int padded;
    const char* text;
};

// Hours 0 and 24 both read 12 am. Minutes of 60 or more show as 00 without carrying into the hour,
// so 9:60 is 9:00. Padding puts a space before a one-digit hour.
TEST(TimeText, TwelveHourClock) {
    // clang-format off
    const TimeCase cases[] = {
        {13, 5, 1, " 1:05 pm"}, {0, 0, 0, "12:00 am"},  {12, 30, 0, "12:30 pm"}, {24, 75, 0, "12:00 am"},
        {1, 5, 0, "1:05 am"},   {1, 5, 1, " 1:05 am"},  {11, 59, 1, "11:59 am"}, {23, 59, 0, "11:59 pm"},
        {12, 0, 1, "12:00 pm"}, {9, 60, 1, " 9:00 am"},
    };
    // clang-format on
    for (const TimeCase& c : cases) {
        EXPECT_STREQ(time_text(c.hour, c.minute, c.padded), c.text) << c.hour << ":" << c.minute;
    }
}

// A second call overwrites the first result, so a caller must use or copy the text before asking
// for another time.
TEST(TimeText, SharesOneBuffer) {
    const char* first = time_text(1, 2, 0);
    const char* second = time_text(3, 4, 0);
    EXPECT_EQ(first, second);
    EXPECT_STREQ(second, "3:04 am");
}

TEST(Pieces, FollowWithoutGaps) {
    char buffer[64];
    TextBuilder out(buffer);
    out.append("Files: ");
    number_text(out, 1234, 0);
    out.append(", bytes");
    long_number_text(out, 1048576, 12);
    out.append("");
    EXPECT_STREQ(buffer, "Files: 1,234, bytes   1,048,576");
    EXPECT_EQ(out.length(), text_length(buffer));
}

TEST(Pieces, ANumberThatDoesNotFitIsCutAtTheBuffersEnd) {
    char buffer[8] = "XXXXXXX";
    TextBuilder out(buffer);
    out.append("n=");
    figure_text(out, 1234567, 0);
    EXPECT_STREQ(buffer, "n=1,234");
    EXPECT_TRUE(out.cut());
}

TEST(TextOperations, CaseAndReversal) {
    char text[] = "Abc-xyz 09 \xE4";
    upper_text(text);
    EXPECT_STREQ(text, "ABC-XYZ 09 \xE4");
    char lowered[32];
    lower_copy("README.TXT \xC4", lowered);
    EXPECT_STREQ(lowered, "readme.txt \xC4");
    char c = 'q';
    upper_char(&c);
    EXPECT_EQ(c, 'Q');
    // '[' directly follows 'Z' in ASCII, so it catches a letter range that runs one too far.
    c = '[';
    lower_char(&c);
    EXPECT_EQ(c, '[');
    char digits[] = "12345";
    reverse_text(digits, 3);
    EXPECT_STREQ(digits, "32145");
    reverse_text(digits, 0);
    EXPECT_STREQ(digits, "32145");
    EXPECT_EQ(text_length(""), 0);
    EXPECT_EQ(text_length("abc"), 3);
}

}  // namespace
