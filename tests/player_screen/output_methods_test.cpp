// The four ways a frame reaches screen memory, against the simulated colour
// adapter: the retrace methods store only while the display is inactive.
#include <gtest/gtest.h>

#include <cstring>

#include "fake_machine.h"
#include "options.h"
#include "output_frame.h"
#include "screen.h"

namespace {

// Seven is odd, so the bytes run through all 256 values before repeating: byte 36 is 255 and byte
// 37 wraps to 6. A word stored a little out of place therefore shows in the comparison.
void sample_frame(ScreenState* s) {
    for (int i = 0; i < SCREEN_BYTES; ++i) s->frame.bytes[i] = static_cast<uint8_t>(i * 7 + 3);
}

struct Output {
    FakePc* pc;
    ScreenBuffer sent;
};

Output output_with(OutputMethod method, const PlayerOptions& options) {
    FakePc& pc = fake_pc_install();
    ScreenState s;
    screen_state_reset(&s);
    s.method = method;
    sample_frame(&s);
    Output run{&pc, s.frame};
    output_frame(&s, &options);
    // Copied again after the call, so screen memory is compared with the frame as output_frame
    // left it, not as it was given.
    run.sent = s.frame;
    return run;
}

PlayerOptions plain_options() {
    PlayerOptions o;
    options_reset(&o);
    return o;
}

TEST(OutputMethods, EveryMethodStoresTheWholeFrameOnceAndFlushes) {
    for (OutputMethod m : {DIRECT_MONO, RETRACE_BURST, RETRACE_EACH, DIRECT_COLOUR}) {
        Output run = output_with(m, plain_options());
        EXPECT_EQ(std::memcmp(run.pc->screen, run.sent.bytes, SCREEN_BYTES), 0) << m;
        // Where the next store must begin: a gap, an overlap or a swapped pair breaks the offset
        // check. The total of 4000 is 80 by 25 cells of two bytes.
        unsigned next = 0;
        for (const StoreCall& c : run.pc->stores) {
            EXPECT_EQ(c.offset, next) << m;  // in order, each word once
            next += c.count;
        }
        EXPECT_EQ(next, 4000u) << m;
        EXPECT_EQ(run.pc->flushes, 1) << m;
    }
}

TEST(OutputMethods, DirectMethodsStoreOneBlockWithoutReadingTheStatus) {
    for (OutputMethod m : {DIRECT_MONO, DIRECT_COLOUR}) {
        Output run = output_with(m, plain_options());
        ASSERT_EQ(run.pc->stores.size(), 1u);
        EXPECT_EQ(run.pc->stores[0].count, 4000u);
        EXPECT_FALSE(run.pc->status_read);
    }
}

TEST(OutputMethods, RetraceEachStoresOneWordPerRetrace) {
    Output run = output_with(RETRACE_EACH, plain_options());
    ASSERT_EQ(run.pc->stores.size(), 2000u);
    for (const StoreCall& c : run.pc->stores) {
        EXPECT_EQ(c.count, 2u);
        EXPECT_TRUE(c.in_retrace) << c.offset;
    }
}

TEST(OutputMethods, RetraceBurstUsesTheVerticalRetraceForBursts) {
    Output run = output_with(RETRACE_BURST, plain_options());
    size_t bursts = 0;
    for (const StoreCall& c : run.pc->stores) {
        EXPECT_TRUE(c.in_retrace) << c.offset;
        if (c.count > 2) {
            ++bursts;
            EXPECT_TRUE(c.in_vertical) << c.offset;
            // The pending word and 288 more, or all that remain.
            EXPECT_TRUE(c.count == 2 * 289 || c.offset + c.count == 4000) << c.offset << " " << c.count;
        }
    }
    // A field shows 200 lines, one word each, then a burst in its vertical
    // retrace: the frame takes a few fields, not 2000 lines.
    EXPECT_GE(bursts, 3u);
    // By those counts a field takes 200 single words and a burst of 289, or 489 words. Four fields
    // carry 1956 and 44 words remain, about 848 stores; the bounds leave room for a start in
    // mid-field.
    EXPECT_LT(run.pc->stores.size(), 1200u);
}

TEST(OutputMethods, XlateTranslatesAttributesOnly) {
    PlayerOptions o = plain_options();
    o.xlate_on = true;
    // The reversed table maps no value to itself, so an attribute left alone or a character
    // translated by mistake fails the check: attribute 10 in byte 1 must become 245.
    for (int i = 0; i < 256; ++i) o.xlate_table[i] = static_cast<uint8_t>(255 - i);
    FakePc& pc = fake_pc_install();
    ScreenState s;
    screen_state_reset(&s);
    s.method = DIRECT_COLOUR;
    sample_frame(&s);
    // Taken before the call, as the expected bytes are worked out from the untranslated frame.
    ScreenBuffer before = s.frame;
    output_frame(&s, &o);
    for (int i = 0; i < SCREEN_BYTES; ++i) {
        uint8_t want = i % 2 ? static_cast<uint8_t>(255 - before.bytes[i]) : before.bytes[i];
        ASSERT_EQ(pc.screen[i], want) << i;
    }
}

}  // namespace
