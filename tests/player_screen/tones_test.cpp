// Tone requests, note divisors and the way a tone is played on the speaker.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_machine.h"
#include "tones.h"

namespace {

TEST(Tones, RequestsGiveTheirDivisorAndDuration) {
    struct Case {
        uint16_t code;
        uint16_t divisor, duration;
    } cases[] = {
        {TONE_ERROR, 1280, 1},
        {TONE_LOW, 12288, 1},
        {TONE_FATAL, 4096, 2},
        {2 * 256 + 9, 38652, 2},   // the tenth base divisor
        {2 * 256 + 21, 19326, 2},  // an octave up: half the divisor
        {1 * 256 + 0, 65023, 1},
        {3 * 256 + 11, 34435, 3},
        {200 * 256 + 12, 32511, 200},  // durations of 128 and more: unsigned ticks
        {253 * 256 + 255, 0 /* octave 21 */, 253},
    };
    for (const Case& c : cases) {
        tone_state_reset(&pending_tone());
        request_tone(c.code);
        EXPECT_TRUE(tone_pending()) << c.code;
        EXPECT_EQ(pending_tone().divisor, c.divisor) << c.code;
        EXPECT_EQ(pending_tone().duration, c.duration) << c.code;
    }
}

// The timer counts at 1,193,182 Hz, so a note sounds at 1,193,182 / divisor. Note 0 is D at
// 18.35 Hz and the notes rise by semitones; each octave up halves the divisor, the fraction
// dropped.
TEST(Tones, NoteDivisorsFollowTheTimerClock) {
    // clang-format off
    struct Case {
        uint8_t note;
        uint16_t divisor;
    } cases[] = {
        {0, 65023},   // D, 18.35 Hz
        {1, 61346},   {2, 57921}, {3, 54658}, {4, 51608}, {5, 48701}, {6, 45962},
        {7, 43388},   // A, 27.50 Hz
        {8, 40946},   {9, 38652},
        {10, 36489},  // C, 32.70 Hz
        {11, 34435},  // C#, 34.65 Hz
        {12, 32511},  // D an octave up: 65023 / 2 = 32511.5
        {19, 21694},  // A, 55 Hz
        {21, 19326},  // B, 61.74 Hz
        {46, 4561},   // middle C, 261.6 Hz: 36489 / 8 = 4561.1
        {55, 2711},   // A, 440 Hz: 43388 / 16 = 2711.75
        {67, 1355},   // A, 880 Hz
        {100, 201},   // F#, 5.9 kHz: 51608 / 256 = 201.6
        {168, 3},     // D: 65023 / 16384 = 3.97
        {179, 2},     // C#: 34435 / 16384 = 2.1
        {180, 1},     // D: 65023 / 32768 = 1.98
        {191, 1},     // C#: 34435 / 32768 = 1.05
        {192, 0},     // one octave more: 0, the timer's longest period
        {200, 0},     {255, 0},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(note_divisor(c.note), c.divisor) << int{c.note};
}

TEST(Tones, ALaterRequestReplacesAPendingOne) {
    tone_state_reset(&pending_tone());
    request_tone(TONE_ERROR);
    request_tone(TONE_FATAL);
    FakePc& pc = fake_pc_install();
    pc.tick = 5;
    play_pending_tone();
    EXPECT_FALSE(tone_pending());
    EXPECT_EQ(pc.events, (std::vector<std::string>{"divisor 4096", "on 6", "off 8"}));
}

TEST(Tones, AToneStartsOnATickBoundaryAndLastsItsTicks) {
    struct Case {
        uint16_t divisor, duration;
        std::vector<std::string> events;
    } cases[] = {
        {1280, 1, {"divisor 1280", "on 1", "off 2"}},
        {0, 3, {"divisor 0", "on 1", "off 4"}},
        {500, 0, {"divisor 500", "on 1", "off 2"}},  // never less than one tick
    };
    for (const Case& c : cases) {
        FakePc& pc = fake_pc_install();
        play_tone(c.divisor, c.duration);
        EXPECT_EQ(pc.events, c.events) << c.divisor;
    }
}

TEST(Tones, BeepNowIsTheErrorToneAtOnce) {
    tone_state_reset(&pending_tone());
    request_tone(TONE_LOW);
    FakePc& pc = fake_pc_install();
    beep_now();
    EXPECT_EQ(pc.events, (std::vector<std::string>{"divisor 1280", "on 1", "off 2"}));
    EXPECT_TRUE(tone_pending());  // the pending tone is not touched
    EXPECT_EQ(pending_tone().divisor, 12288);
}

}  // namespace
