/*
 * Makes the samples with whole numbers alone: the position gains 2 x PIT_CLOCK_HZ a sample and the
 * level flips at each rate x divisor, so no rounding error builds up.
 */
#include "pc/square_wave.h"

namespace {

uint64_t counts(uint16_t divisor) { return divisor == 0 ? 65536u : divisor; }

}  // namespace

void square_wave_start(SquareWave* wave, uint32_t rate, uint16_t divisor, int16_t amplitude) {
    wave->rate = rate;
    wave->position = 0;
    wave->level = amplitude;
    square_wave_retune(wave, divisor);
}

void square_wave_retune(SquareWave* wave, uint16_t divisor) {
    wave->half_period = static_cast<uint64_t>(wave->rate) * counts(divisor);
    // Frequency PIT / divisor above rate / 2.
    wave->silent = 2ull * PIT_CLOCK_HZ > wave->half_period;
    // A shorter half period can leave the position beyond it; the remainder restores position <
    // half_period without a flip.
    if (wave->position >= wave->half_period) wave->position %= wave->half_period;
}

void square_wave_fill(SquareWave* wave, int16_t* out, size_t frames) {
    for (size_t i = 0; i < frames; ++i) {
        out[i] = wave->silent ? 0 : wave->level;
        wave->position += 2ull * PIT_CLOCK_HZ;
        while (wave->position >= wave->half_period) {
            wave->position -= wave->half_period;
            wave->level = static_cast<int16_t>(-wave->level);
        }
    }
}
