// The speaker: tones requested now and played right after the next frame,
// and the message boxes' immediate beep.
#pragma once

#include <cstdint>

enum : uint16_t {
    TONE_ERROR = 0,  // divisor 1280, 1 tick
    TONE_LOW = 1,    // divisor 12288, 1 tick
    TONE_FATAL = 2,  // divisor 4096, 2 ticks
};

struct PendingTone {
    bool pending;
    uint16_t divisor;
    uint16_t duration;  // ticks
};

PendingTone& pending_tone();
void tone_state_reset(PendingTone* tone);

// A code of 0-2, or a note: duration (ticks, unsigned) x 256 + note.
// Replaces a pending tone and requests a redraw.
void request_tone(uint16_t code);
// The divisor of note n: the octave's base divisor shifted by its octave.
uint16_t note_divisor(uint8_t note);
bool tone_pending();
// Plays the pending tone and clears it.
void play_pending_tone();
// Sounds the divisor for `duration` tick changes, from a tick boundary.
void play_tone(uint16_t divisor, uint16_t duration);
// Divisor 1280 for one tick, at once.
void beep_now();
