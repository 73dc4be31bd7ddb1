// Calendar text of directory dates and the rate-limited bell.
#pragma once

#include <cstdint>

#include "utillib/text_builder.h"

constexpr uint8_t WEEKDAY_INVALID = 255;

// Index 7: three blanks, for a date that is not valid.
extern const char* const weekday_names[8];
// Index 0: three blanks, for a month that is not valid.
extern const char* const month_names[13];

// 0 (Sunday) to 6 for a valid date, WEEKDAY_INVALID otherwise.  Years of
// 100 and less are years of the 1900s (87 is 1987, 100 is 2000); a year
// above 100 is a full year of the centuries 10 to 99 (1000 to 9999).
uint8_t weekday_of(int16_t month, int16_t day, int16_t year);

// Appends 13 characters: "Sun Mar  1 87", or 13 blanks for
// a month outside 1 to 12.
void date_text(TextBuilder& out, int16_t month, int16_t day, int16_t year);

// The bell (07h), but not twice in the same clock second.
void alarm_beep();
// Forgets the time of the last bell.
void reset_alarm_beep();
