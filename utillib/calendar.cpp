// Weekdays and the date text of directory dates.
#include "utillib/calendar.h"

#include "utillib/console.h"

// Indexed by weekday with Sunday as 0; slot 7 is the blank shown for a date that has no weekday.
const char* const weekday_names[8] = {"Sunday",   "Monday", "Tuesday",  "Wednesday",
                                      "Thursday", "Friday", "Saturday", "   "};
// Indexed directly by month number, 1 to 12, so slot 0 is only a filler.
const char* const month_names[13] = {"   ",  "January", "February",  "March",   "April",    "May",     "June",
                                     "July", "August",  "September", "October", "November", "December"};

namespace {

// A date as century and year within it, checked, with its day number.
struct DayNumber {
    bool valid;
    int32_t century;
    int32_t year_in_century;
    int32_t number;
};

// Years up to 100 count from 1900, so 80 and 1980 give the same result. Larger years are split,
// and centuries below 10 are refused. A refused date keeps valid false and number 0.
DayNumber day_number(int16_t month, int16_t day, int16_t year) {
    DayNumber result = {false, 19, year, 0};
    if (year > 100) {
        result.century = year / 100;
        result.year_in_century = year % 100;
    }
    if (result.century < 10 || result.century > 99 || month < 1 || month > 12) return result;

    int32_t y = result.year_in_century;
    int32_t leap_adjust = 0;  // 1 marks January and February of a leap year
    if (month <= 2) {
        // A century year is leap only when its century divides by 4: 2000 is, 1900 is not.
        if (y == 0)
            leap_adjust = result.century % 4 == 0 ? 1 : 2;
        else
            leap_adjust = y % 4 == 0 ? 1 : 2;
    }
    int32_t length = 31;
    if (month == 4 || month == 6 || month == 9 || month == 11) length = 30;
    if (month == 2) length = leap_adjust == 1 ? 29 : 28;
    if (day < 1 || day > length) return result;

    result.valid = true;
    // The 36525 term already gains the leap day at the start of a leap year, so January and
    // February add 1 there instead of 2. 1 January 1980 gives 1 + 1 + 29220 + 30 = 29252.
    result.number = day + leap_adjust + (y * 36525) / 100 + (month * 3056) / 100;
    return result;
}

// Days from 1 January 1970 in the proleptic Gregorian calendar.
int64_t days_from_civil(int64_t year, int64_t month, int64_t day) {
    // Years run from March here, which puts the leap day last; January and February belong to the
    // year before.
    year -= month <= 2 ? 1 : 0;
    // Rounds down for negative years too, keeping year_of_era within 0 to 399.
    int64_t era = (year >= 0 ? year : year - 399) / 400;
    int64_t year_of_era = year - era * 400;
    int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + day_of_era - 719468;
}

}  // namespace

uint8_t weekday_of(int16_t month, int16_t day, int16_t year) {
    DayNumber date = day_number(month, day, year);
    if (!date.valid) return WEEKDAY_INVALID;
    if (date.century == 19 && date.year_in_century >= 0 && date.year_in_century <= 99) {
        // Yields 1 to 7 with Sunday as 7, folded to 0 below. 29252 gives 2, a Tuesday.
        int32_t weekday = (date.number + 2) % 7 + 1;
        return static_cast<uint8_t>(weekday == 7 ? 0 : weekday);
    }
    // Other centuries: the day number counts years within its century only.
    int64_t days = days_from_civil(date.century * 100 + date.year_in_century, month, day);
    // Adding 7 keeps the remainder from going negative for days before 1970: -1 gives 3,
    // Wednesday.
    int64_t weekday = (days % 7 + 7 + 4) % 7;  // 1 January 1970 was a Thursday
    return static_cast<uint8_t>(weekday);
}

void date_text(TextBuilder& out, int16_t month, int16_t day, int16_t year) {
    if (month < 1 || month > 12) {
        // Thirteen blanks, the width of weekday, month, two-digit day and two-digit year with
        // their spaces.
        out.append("             ");
        return;
    }
    uint8_t weekday = weekday_of(month, day, year);
    // An impossible day such as 30 February still prints, with a blank weekday.
    if (weekday == WEEKDAY_INVALID) weekday = 7;
    char piece[4] = {0, 0, 0, 0};
    for (int i = 0; i < 3; ++i) piece[i] = weekday_names[weekday][i];
    out.append(piece);
    out.append(" ");
    for (int i = 0; i < 3; ++i) piece[i] = month_names[month][i];
    out.append(piece);
    out.append(" ");
    number_text(out, static_cast<uint16_t>(day), 2);
    out.append(" ");
    int year_digits = (year % 100 + 100) % 100;
    // 2005 leaves 5 and is passed as 105, so the tens zero is a real digit.
    number_text(out, static_cast<uint16_t>(year_digits + 100), 2);
}
