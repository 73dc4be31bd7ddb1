// Tone requests, note divisors and the way a tone is played on the speaker.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_machine.h"
#include "player/tones.h"

namespace {

TEST(Tones, RequestsGiveTheirDivisorAndDuration) {
    struct Case {
        uint16_t code;
        uint16_t divisor, duration;
    } cases[] = {
        {TONE_ERROR, 1280, 1},
        {TONE_LOW, 12288, 1},
        {TONE_FATAL, 4096, 2},
        {2 * 256 + 9, 38652, 2},    // the tenth base divisor
        {2 * 256 + 21, 19326, 2},   // an octave up: half the divisor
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

TEST(Tones, NoteDivisorsHalvePerOctave) {
    const uint16_t base[12] = {65023, 61346, 57921, 54658, 51608, 48701, 45962, 43388, 40946, 38652, 36489, 34435};
    for (int n = 0; n < 256; ++n) {
        unsigned octave = static_cast<unsigned>(n / 12);
        uint16_t want = octave >= 16 ? 0 : static_cast<uint16_t>(base[n % 12] >> octave);
        EXPECT_EQ(note_divisor(static_cast<uint8_t>(n)), want) << n;
    }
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
