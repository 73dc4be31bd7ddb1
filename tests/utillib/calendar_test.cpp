// Weekdays and date texts, checked against tables and against the
// standard library's calendar for every directory date.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "utillib/calendar.h"

namespace {

// The weekday runs from 0 for Sunday to 6 for Saturday; 255 means the date was refused.
struct WeekdayCase {
    int16_t month, day, year;
    uint8_t weekday;
};

// Small years count from 1900: 87 gives the weekday of 1987, and 100 is the leap year 2000, so its
// February 29 is accepted. Years 999 and 10000 are refused. 1700, 1900 and 2100 have no February
// 29, but 1600 and 2000 do.
TEST(WeekdayOf, Table) {
    // clang-format off
    const WeekdayCase cases[] = {
        {3, 1, 1987, 0},  {1, 1, 1900, 1},   {2, 29, 2000, 2},  {2, 29, 1900, 255}, {4, 31, 1990, 255},
        {1, 1, 2001, 1},  {0, 1, 1990, 255}, {13, 1, 1990, 255}, {3, 1, 87, 0},     {1, 1, 0, 1},
        {2, 29, 100, 2},  {1, 1, 1980, 2},   {12, 31, 2107, 6}, {2, 29, 2100, 255}, {2, 29, 2004, 0},
        {2, 28, 1999, 0}, {2, 29, 1996, 4},  {1, 0, 1990, 255}, {1, 32, 1990, 255}, {7, 4, 1776, 4},
        {1, 1, 999, 255}, {1, 1, 10000, 255}, {6, 30, 1990, 6}, {6, 31, 1990, 255}, {2, 29, 1600, 2},
        {2, 29, 1700, 255},
    };
    // clang-format on
    for (const WeekdayCase& c : cases) {
        EXPECT_EQ(weekday_of(c.month, c.day, c.year), c.weekday) << c.year << "-" << c.month << "-" << c.day;
    }
}

TEST(WeekdayOf, AgreesWithTheGregorianCalendarOverDirectoryDates) {
    using namespace std::chrono;
    for (sys_days day = sys_days{1900y / January / 1}; day <= sys_days{2107y / December / 31}; day += days{1}) {
        year_month_day ymd{day};
        // c_encoding also counts from 0 for Sunday, so the two numbers compare directly.
        unsigned expected = weekday{day}.c_encoding();
        int16_t y = static_cast<int16_t>(int(ymd.year()));
        int16_t m = static_cast<int16_t>(unsigned(ymd.month()));
        int16_t d = static_cast<int16_t>(unsigned(ymd.day()));
        // An assertion ends the test at the first wrong day; otherwise one error in the formula
        // could print tens of thousands of failures.
        ASSERT_EQ(weekday_of(m, d, y), expected) << y << "-" << m << "-" << d;
    }
}

TEST(WeekdayOf, RefusesDaysPastTheEndOfEachMonth) {
    using namespace std::chrono;
    for (int y = 1980; y <= 2107; ++y) {
        for (unsigned m = 1; m <= 12; ++m) {
            // The standard calendar supplies the month's length, so leap years need no second rule
            // here. For February 1999 it is 28: day 28 must be accepted and day 29 refused.
            unsigned last_day = unsigned(year_month_day_last{year{y} / month{m} / last}.day());
            int16_t month_number = static_cast<int16_t>(m);
            int16_t year_number = static_cast<int16_t>(y);
            EXPECT_NE(weekday_of(month_number, static_cast<int16_t>(last_day), year_number), 255);
            EXPECT_EQ(weekday_of(month_number, static_cast<int16_t>(last_day + 1), year_number), 255) << y << "-" << m;
        }
    }
}

struct DateCase {
    int16_t month, day, year;
    const char* text;
};

TEST(DateText, Table) {
    // clang-format off
    const DateCase cases[] = {
        {3, 1, 1987, "Sun Mar  1 87"},  {2, 29, 2000, "Tue Feb 29 00"}, {2, 29, 1900, "    Feb 29 00"},
        {4, 31, 1990, "    Apr 31 90"}, {0, 1, 1990, "             "}, {13, 1, 1990, "             "},
        {1, 1, 2005, "Sat Jan  1 05"},  {12, 25, 2107, "Sun Dec 25 07"}, {9, 9, 1999, "Thu Sep  9 99"},
        {5, 0, 1990, "    May  0 90"},
    };
    // clang-format on
    for (const DateCase& c : cases) {
        char buffer[32];
        TextBuilder out(buffer);
        date_text(out, c.month, c.day, c.year);
        EXPECT_STREQ(buffer, c.text) << c.year << "-" << c.month << "-" << c.day;
        EXPECT_EQ(out.length(), 13);
    }
}

TEST(DateText, AppendsAfterTheTextBefore) {
    char buffer[40];
    TextBuilder out(buffer);
    out.append("Erased: ");
    date_text(out, 3, 1, 1987);
    EXPECT_STREQ(buffer, "Erased: Sun Mar  1 87");
    EXPECT_EQ(out.length(), 21);
}

TEST(CalendarNames, Tables) {
    EXPECT_STREQ(weekday_names[0], "Sunday");
    EXPECT_STREQ(weekday_names[6], "Saturday");
    // The entry after Saturday is three blanks, as is month 0, so month names are indexed by the
    // month number itself.
    EXPECT_STREQ(weekday_names[7], "   ");
    EXPECT_STREQ(month_names[0], "   ");
    EXPECT_STREQ(month_names[9], "September");
    EXPECT_STREQ(month_names[12], "December");
}

}  // namespace
