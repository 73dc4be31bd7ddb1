// Keys as events, and the keys that select macro slots.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "events.h"
#include "handlers.h"
#include "macro_player.h"

namespace {

TEST(Events, ClassifyKey) {
    struct Case {
        BiosKey key;
        uint16_t type;
        int16_t value;
    } cases[] = {
        {0x1E41, 0, 65},   // 'A'
        {0x1E01, 1, 1},    // Ctrl-A
        {0x0E08, 1, 8},    // Backspace
        {0x0E7F, 1, 133},  // Ctrl-Backspace, the DEL character
        {0x1C0D, 1, 13},   // Enter
        {0x011B, 1, 27},   // Esc
        {0x3920, 0, 32},   // Space
        {0x00E9, 0, 233},  // a character of code page 437 beyond ASCII
        {0x3D00, 2, 61},   // F3
        {0x5600, 2, 86},   // Shift-F3
        {0x6000, 2, 86},   // Ctrl-F3
        {0x6A00, 2, 86},   // Alt-F3
        {0x4400, 2, 68},   // F10
        {0x6700, 2, 93},   // Ctrl-F10
        {0x7100, 2, 93},   // Alt-F10
        {0x5100, 1, 81},   // PgDn
        {0x0F00, 1, 15},   // Shift-Tab
        {0x1E00, 1, 30},   // Alt-A
        {0x7800, 1, 120},  // Alt-1
        {0x8400, 1, 132},  // Ctrl-PgUp
    };
    for (const Case& c : cases) {
        Event e = classify_key(c.key);
        EXPECT_EQ(e.type, c.type) << std::hex << c.key;
        EXPECT_EQ(e.value, c.value) << std::hex << c.key;
    }
}

TEST(Events, MacroKeySlot) {
    // clang-format off
    struct Case {
        uint16_t type;
        int16_t value;
        int slot;
    } cases[] = {
        {1, 120, 1}, {1, 128, 9},  {1, 129, 0},  {1, 30, 10}, {1, 48, 11}, {1, 44, 35}, {1, 16, 26},
        {1, 50, 22}, {1, 26, -1},  {1, 29, -1},  {1, 39, -1}, {1, 43, -1}, {1, 51, -1}, {1, 119, -1},
        {1, 130, -1}, {1, 15, -1}, {0, 120, -1}, {2, 30, -1}, {3, 120, -1},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(macro_key_slot(c.type, c.value), c.slot) << c.type << " " << c.value;
}

TEST(Events, PostedEventsComeFirstTheMostRecentFirst) {
    event_state_reset(&event_state());
    push_event(EVENT_TIMER, 0);
    push_event(EVENT_TIMER, 1024);
    get_event();
    EXPECT_EQ(current_event_type(), EVENT_TIMER);
    EXPECT_EQ(current_event_value(), 1024);
    get_event();
    EXPECT_EQ(current_event_value(), 0);
    EXPECT_TRUE(event_stack_empty());
    // The stack holds 32.
    for (int16_t v = 0; v < EVENT_STACK_SIZE; ++v) push_event(EVENT_CHARACTER, v);
    for (int16_t v = EVENT_STACK_SIZE - 1; v >= 0; --v) {
        get_event();
        ASSERT_EQ(current_event_value(), v);
    }
    EXPECT_TRUE(event_stack_empty());
}

// Handlers that note each call; the tag says what each returns (1 consumes,
// 0 passes, 2 pops itself and passes).
std::vector<std::string> calls;
bool noting_handler(uint16_t tag, uint32_t data, uint16_t type, int16_t value) {
    calls.push_back(std::to_string(tag) + " " + std::to_string(data) + " " + std::to_string(type) + " " +
                    std::to_string(value));
    if (tag == 2) pop_handler();
    return tag == 1;
}

TEST(Handlers, TheTopmostThatWantsTheEventTakesIt) {
    struct Case {
        std::vector<uint16_t> tags;  // bottom first
        std::vector<std::string> calls;
        int top_after;
    } cases[] = {
        {{1, 0, 0}, {"0 9 0 65", "0 9 0 65", "1 9 0 65"}, 2},  // passed down to the bottom
        {{0, 1, 0}, {"0 9 0 65", "1 9 0 65"}, 2},              // the one below the top takes it
        {{0, 0}, {"0 9 0 65", "0 9 0 65"}, 1},                 // nobody takes it: lost
        {{1, 2}, {"2 9 0 65", "1 9 0 65"}, 0},                 // the top pops itself, the one below takes it
        {{0, 1, 0, 0, 0, 0, 0, 0, 0, 1}, {"1 9 0 65"}, 9},     // ten handlers fit
    };
    for (const Case& c : cases) {
        handler_stack_reset(&handler_stack());
        for (uint16_t tag : c.tags) push_handler(noting_handler, tag, 9);
        EventState& e = event_state();
        e.event_type = EVENT_CHARACTER;
        e.event_value = 65;
        calls.clear();
        dispatch_event();
        EXPECT_EQ(calls, c.calls) << c.tags.size();
        EXPECT_EQ(handler_stack().top, c.top_after) << c.tags.size();
    }
    handler_stack_reset(&handler_stack());
}

}  // namespace
