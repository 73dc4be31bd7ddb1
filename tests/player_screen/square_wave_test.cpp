// The speaker's square wave as samples.
#include <gtest/gtest.h>

#include <vector>

#include "pc/square_wave.h"

namespace {

// Sign changes in `frames` samples of the wave.
int flips(SquareWave* wave, size_t frames) {
    std::vector<int16_t> out(frames);
    square_wave_fill(wave, out.data(), frames);
    int n = 0;
    for (size_t i = 1; i < frames; ++i) n += (out[i] > 0) != (out[i - 1] > 0);
    return n;
}

TEST(SquareWave, PitchIsTheTimerClockOverTheDivisor) {
    struct Case {
        uint16_t divisor;
        int flips_per_second;  // twice the frequency, rounded down
    } cases[] = {
        {1280, 1864},  // 932 Hz: the error tone
        {12288, 194},  // 97 Hz: the low tone
        {4096, 582},   // 291 Hz: the fatal tone
        {0, 36},       // 65,536 counts: 18.2 Hz
        {100, 23863},  // 11.9 kHz
    };
    for (const Case& c : cases) {
        SquareWave w;
        square_wave_start(&w, 48000, c.divisor, 1000);
        EXPECT_EQ(flips(&w, 48000 + 1), c.flips_per_second) << c.divisor;
    }
}

TEST(SquareWave, AboveHalfTheSampleRateIsSilent) {
    for (uint16_t divisor : {1, 2, 49}) {
        SquareWave w;
        square_wave_start(&w, 48000, divisor, 1000);
        std::vector<int16_t> out(1000);
        square_wave_fill(&w, out.data(), out.size());
        for (int16_t v : out) ASSERT_EQ(v, 0) << divisor;
    }
}

TEST(SquareWave, ChunksJoinWithoutAGapAndRetuningKeepsTheLevel) {
    SquareWave whole, parts;
    square_wave_start(&whole, 48000, 1280, 500);
    square_wave_start(&parts, 48000, 1280, 500);
    std::vector<int16_t> a(4800), b(4800);
    square_wave_fill(&whole, a.data(), a.size());
    for (size_t at = 0; at < b.size(); at += 7)
        square_wave_fill(&parts, b.data() + at, b.size() - at < 7 ? b.size() - at : 7);
    EXPECT_EQ(a, b);
    int16_t level = parts.level;
    square_wave_retune(&parts, 640);
    EXPECT_EQ(parts.level, level);
    EXPECT_EQ(flips(&parts, 48000 + 1), 3729);  // from 0.87 of a half period on
}

}  // namespace
