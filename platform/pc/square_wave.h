// The PC speaker's square wave as sound samples: timer channel 2 counts at
// 1,193,182 Hz and flips the speaker every half period of `divisor` counts
// (0 counts as 65,536).
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t PIT_CLOCK_HZ = 1193182;

struct SquareWave {
    uint32_t rate;         // samples a second
    uint64_t half_period;  // rate x divisor: a flip each time `position` passes it
    uint64_t position;     // 2 x PIT_CLOCK_HZ per sample
    int16_t level;         // the current output, + or - amplitude
    bool silent;           // above half the sample rate: nothing a listener could hear
};

// A wave at the start of its period.
void square_wave_start(SquareWave* wave, uint32_t rate, uint16_t divisor, int16_t amplitude);
// Another pitch, going on from where the wave is (no click at the change).
void square_wave_retune(SquareWave* wave, uint16_t divisor);
// The next `frames` samples (mono, 16 bits).
void square_wave_fill(SquareWave* wave, int16_t* out, size_t frames);
