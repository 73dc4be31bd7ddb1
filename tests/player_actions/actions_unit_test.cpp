// Unit tests of the pieces of the show's actions that stand alone: trigger
// matching at the edges of its classes, the chained show's name, and the
// rule that no cell handle can be taken for a target code.
#include <gtest/gtest.h>

#include <cstring>

#include "player/action_match.h"
#include "player/cell_pool.h"
#include "player/chain_show.h"
#include "player/events.h"
#include "player/show_records.h"

namespace {

struct Case {
    uint8_t kind, key;
    uint16_t type;
    int16_t value;
    bool matches;
};

bool matches(const Case& c) {
    uint8_t record[14] = {};
    record[ACTION_TRIGGER] = c.kind;
    record[ACTION_KEY] = c.key;
    return trigger_matches(record, c.type, c.value);
}

TEST(Triggers, EdgesOfTheClasses) {
    const Case cases[] = {
        // Letters and digits are ASCII only.
        {7, 0, EVENT_CHARACTER, 0x82, false}, {11, 12, EVENT_CHARACTER, 0xE1, false},
        {5, 0, EVENT_CHARACTER, '`', false}, {5, 0, EVENT_CHARACTER, '{', false},
        {6, 0, EVENT_CHARACTER, '@', false}, {6, 0, EVENT_CHARACTER, '[', false},
        {8, 0, EVENT_CHARACTER, '/', false}, {8, 0, EVENT_CHARACTER, ':', false},
        // Punctuation: 32-47, 58-64, 91-96, 123-126, nothing else.
        {4, 0, EVENT_CHARACTER, 32, true}, {4, 0, EVENT_CHARACTER, 47, true},
        {4, 0, EVENT_CHARACTER, 48, false}, {4, 0, EVENT_CHARACTER, 126, true},
        {4, 0, EVENT_CHARACTER, 0xB0, false}, {4, 0, EVENT_CONTROL, 32, false},
        // Kind 7 folds the event, not the key: a key of 'A' matches no letter.
        {7, 'A', EVENT_CHARACTER, 'A', false}, {7, 'a', EVENT_CHARACTER, 'A', true},
        // Timers: 1024-1032 for any action timer; n as 1023 + n.
        {9, 0, EVENT_TIMER, 1024, true}, {9, 0, EVENT_TIMER, 1032, true},
        {9, 0, EVENT_TIMER, 1033, false}, {9, 9, EVENT_TIMER, 1032, true},
        {9, 0, EVENT_TIMER, IDLE_TIMEOUT, false}, {10, 0, EVENT_TIMER, IDLE_TIMEOUT, true},
        {10, 0, EVENT_TIMER, 0, false}, {17, 0, EVENT_TIMER, 0, true}, {17, 0, EVENT_TIMER, 1023, true},
        {17, 0, EVENT_TIMER, 1024, false}, {17, 0, EVENT_TIMER, IDLE_TIMEOUT, false},
        // Class 16: everything but a slide timer, break included.
        {11, 16, EVENT_BREAK, 0, true}, {11, 16, EVENT_TIMER, 1024, true}, {11, 16, EVENT_TIMER, 5, false},
        {11, 15, EVENT_TIMER, 1024, false}, {11, 13, EVENT_FUNCTION, 59, true},
        // Kinds 12-16 and 0 never match.
        {12, 0, EVENT_CHARACTER, 'a', false}, {16, 0, EVENT_TIMER, 0, false}, {0, 0, EVENT_CHARACTER, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(matches(c), c.matches) << "kind " << int(c.kind) << " key " << int(c.key) << " event ("
                                         << c.type << ", " << c.value << ")";
}

TEST(ChainedShow, NameOfTheFile) {
    char name[12];
    ASSERT_TRUE(chained_show_name('2', name));
    EXPECT_STREQ(name, "_FILE_2.PVX");
    ASSERT_TRUE(chained_show_name('a', name));
    EXPECT_STREQ(name, "_FILE_a.PVX");
    ASSERT_TRUE(chained_show_name(0x82, name));  // DOS allows such characters in names
    EXPECT_EQ(static_cast<uint8_t>(name[6]), 0x82);
    // Nothing that would end the name, reach another directory or drive, or
    // be a wildcard.
    for (uint8_t c : {uint8_t{0}, uint8_t{' '}, uint8_t{'\\'}, uint8_t{'/'}, uint8_t{':'}, uint8_t{'.'},
                      uint8_t{'*'}, uint8_t{'?'}, uint8_t{'"'}, uint8_t{'|'}, uint8_t{'<'}, uint8_t{'>'},
                      uint8_t{9}, uint8_t{127}}) {
        std::memset(name, 'x', sizeof name);
        EXPECT_FALSE(chained_show_name(c, name)) << int(c);
    }
}

TEST(Targets, NoCellHandleIsATargetCode) {
    // Slide references are resolved to cell handles; 0-4 are the codes of
    // an action's target, so no cell may have one of those handles.
    for (uint16_t limit : {uint16_t{0}, uint16_t{1024}}) {
        CellPool pool;
        pool_setup(&pool, limit);
        CellHandle lowest = 0xFFFF;
        for (CellHandle h; (h = cell_alloc(&pool)) != 0;)
            if (h < lowest) lowest = h;
        EXPECT_GT(lowest, 4) << "limit " << limit;
    }
}

}  // namespace
