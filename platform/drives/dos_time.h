// DOS file dates and times (local time, two-second steps, 1980-2107).
#pragma once

#include <cstdint>
#include <ctime>

// The DOS time and date of a host time stamp: 1980-01-01 00:00 for anything
// earlier, 2107-12-31 23:59:58 for anything later.
void dos_time_from_unix(time_t t, uint16_t* time, uint16_t* date);

// The host time stamp of a DOS time and date read as local time.  Fields
// out of range are brought into range (month 0 is January, day 0 the 1st).
time_t dos_time_to_unix(uint16_t time, uint16_t date);

// The DOS time and date of now.
void dos_time_now(uint16_t* time, uint16_t* date);
