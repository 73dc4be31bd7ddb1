// The PC speaker's sound on the host.
#pragma once

#include <cstdint>

// Starts (on) or stops the square wave of 1,193,182 / divisor Hz (divisor 0
// means 65,536).  Silent in this version: the host sound output is not
// connected yet, and timing is the caller's, so the programs keep it.
void audio_tone(bool on, uint16_t divisor);
