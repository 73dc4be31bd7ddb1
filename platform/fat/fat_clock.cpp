/*
 * Packs the host's local time into the two DOS words, within the years 1980 to 2107.
 */
#include "fat/fat_clock.h"

#include <ctime>

void fat_clock_now(uint16_t* time_out, uint16_t* date_out) {
    time_t now = time(nullptr);
    struct tm t {};
    // A failed conversion is answered like a date before 1980.
    if (localtime_r(&now, &t) == nullptr || t.tm_year < 80) {
        *time_out = 0;
        *date_out = (1 << 5) | 1;
        return;
    }
    int year = t.tm_year + 1900 - 1980;
    if (year > 127) {
        year = 127;
    }
    *time_out = static_cast<uint16_t>((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2));
    *date_out = static_cast<uint16_t>((year << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
}
