// The PC speaker's sound on the host: while the speaker is on, a square
// wave of 1,193,182 / divisor Hz (divisor 0 means 65,536) plays on the host's
// sound output, kept about 30 ms ahead, and it stops when the speaker goes
// off.  The caller keeps the time; sound is made on a thread of its own, so
// the caller never waits for the device.  Where there is no sound output,
// or PC_SOUND=off is set, nothing is heard and nothing is reported.
#pragma once

#include <cstdint>

// The speaker on (with its divisor; a new divisor while on changes the
// pitch) or off.
void audio_tone(bool on, uint16_t divisor);
// Opens the sound output in the background now, so that the first tone is
// heard in full (nothing with PC_SOUND=off).
void audio_prepare();
// Silences and closes the sound output (at the end of the program).
void audio_shutdown();
