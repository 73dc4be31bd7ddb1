// DOS file dates and times.
#include "drives/dos_time.h"

// Packs local time into two 16-bit DOS words and unpacks it again: hour, minute and half the
// seconds in one, years since 1980, month and day in the other. Odd seconds are lost on the way,
// so a round trip may come back one second earlier.
void dos_time_from_unix(time_t t, uint16_t* time, uint16_t* date) {
    struct tm tm {};
    if (!localtime_r(&t, &tm) || tm.tm_year < 80) {
        *time = 0;
        *date = (0 << 9) | (1 << 5) | 1;
        return;
    }
    if (tm.tm_year > 207) {
        *time = static_cast<uint16_t>((23 << 11) | (59 << 5) | 29);
        *date = static_cast<uint16_t>((127 << 9) | (12 << 5) | 31);
        return;
    }
    // A leap second counts as 59 and is stored as 29.
    int seconds = tm.tm_sec > 59 ? 59 : tm.tm_sec;
    *time = static_cast<uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (seconds / 2));
    *date = static_cast<uint16_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
}

time_t dos_time_to_unix(uint16_t time, uint16_t date) {
    struct tm tm {};
    int month = (date >> 5) & 0x0F;
    int day = date & 0x1F;
    tm.tm_year = 80 + (date >> 9);
    tm.tm_mon = month >= 1 && month <= 12 ? month - 1 : 0;
    tm.tm_mday = day >= 1 ? day : 1;
    int hour = time >> 11, minute = (time >> 5) & 0x3F, seconds = (time & 0x1F) * 2;
    tm.tm_hour = hour <= 23 ? hour : 23;
    tm.tm_min = minute <= 59 ? minute : 59;
    tm.tm_sec = seconds <= 59 ? seconds : 58;
    // Lets mktime work out whether daylight saving time applies.
    tm.tm_isdst = -1;
    return mktime(&tm);
}

void dos_time_now(uint16_t* time, uint16_t* date) { dos_time_from_unix(::time(nullptr), time, date); }
