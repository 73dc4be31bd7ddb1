// The DOS time and date of the host's local clock, for directory entries.
#pragma once

#include <cstdint>

// hour x 2048 + minute x 32 + seconds / 2, and (year - 1980) x 512 +
// month x 32 + day; 1980-01-01 00:00 for anything earlier.
void fat_clock_now(uint16_t* time, uint16_t* date);
