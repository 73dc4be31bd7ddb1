// The record of a run that the headless and browser machines keep, in one
// format, so that a run on one can be compared with a run on the other.
//
//   M TICK MODE               a video mode was set
//   F TICK                    a frame: 25 lines of 80 glyphs (code page 437
//                             in UTF-8, 00h as a blank), then 25 lines of 160
//                             upper-case hexadecimal digits, the attributes
//   C TICK ROW COL SHOWN      the cursor moved, or was shown (1) or hidden (0)
//   T TICK DIVISOR TICKS      a tone: from the tick it started to sound
//   X TICK CODE               the program ended with CODE
#pragma once

#include <cstdint>
#include <string>

constexpr unsigned RECORD_SCREEN_BYTES = 4000;

// The "F" item of a frame of screen memory (4000 bytes), its lines ended.
std::string screen_record_frame(uint32_t tick, const uint8_t* screen);
