// Unit tests of the pieces of the show's actions that stand alone: trigger
// matching at the edges of its classes, the chained show's name, the rule
// that no cell handle can be taken for a target code, and the slide timer's
// drive-A seek and wait on a machine of the test's own.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dos/machine_select.h"
#include "platform/machine.h"
#include "action_match.h"
#include "break_handler.h"
#include "cell_pool.h"
#include "chain_show.h"
#include "events.h"
#include "show_records.h"
#include "slide_timer.h"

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
        // clang-format off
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
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(matches(c), c.matches) << "kind " << int(c.kind) << " key " << int(c.key) << " event (" << c.type
                                         << ", " << c.value << ")";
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
    for (uint8_t c : {uint8_t{0}, uint8_t{' '}, uint8_t{'\\'}, uint8_t{'/'}, uint8_t{':'}, uint8_t{'.'}, uint8_t{'*'},
                      uint8_t{'?'}, uint8_t{'"'}, uint8_t{'|'}, uint8_t{'<'}, uint8_t{'>'}, uint8_t{9}, uint8_t{127}}) {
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

// ---- the slide timer on a machine of the test's own ----

namespace {

struct FakePc {
    std::vector<std::string> calls;
    uint32_t tick = 0;
    uint32_t break_at = 0xFFFFFFFF;  // the tick at which Ctrl-Break comes
    bool break_given = false;
    bool fail_cylinder_0 = false;
    uint32_t ticks_per_wait = 1;  // more than 1: the sleep woke late
};
FakePc fake;

// The headless machine with the BIOS disk, the tick count and Ctrl-Break
// the test's own.
class SlideTimerPc final : public WrappedMachine {
public:
    SlideTimerPc() : WrappedMachine(virtual_machine(ProgramKind::Player)) {}
    const char* name() const override { return "test"; }
    void disk_reset(uint8_t drive) override { fake.calls.push_back("reset " + std::to_string(drive)); }
    uint32_t ticks() override { return fake.tick; }
    void wait_tick() override { fake.tick += fake.ticks_per_wait; }

protected:
    int do_disk_verify(uint8_t drive, uint8_t cylinder, uint8_t head, uint8_t sector) override {
        fake.calls.push_back("verify " + std::to_string(drive) + " " + std::to_string(cylinder) + " " +
                             std::to_string(head) + " " + std::to_string(sector));
        return cylinder == 0 && fake.fail_cylinder_0 ? 1 : 0;
    }
    int do_break_take() override {
        if (fake.break_given || fake.tick < fake.break_at) return 0;
        fake.break_given = true;
        return 1;
    }
};

class SlideTimer : public ::testing::Test {
protected:
    std::unique_ptr<SlideTimerPc> pc;
    void SetUp() override {
        fake = FakePc{};
        pc = std::make_unique<SlideTimerPc>();
        machine_select(pc.get());
        break_state_reset();
    }
    void TearDown() override {
        machine_select(nullptr);
        break_state_reset();
    }
};

TEST_F(SlideTimer, SeekOfDriveAResetsAfterAFailedVerify) {
    seek_drive_a();
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"verify 0 0 0 1", "verify 0 10 0 1"}));
    fake.calls.clear();
    fake.fail_cylinder_0 = true;
    seek_drive_a();
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"verify 0 0 0 1", "reset 0", "verify 0 10 0 1"}));
}

TEST_F(SlideTimer, WaitsForTheTickChanges) {
    for (uint16_t count : {uint16_t{0}, uint16_t{1}, uint16_t{36}, uint16_t{1023}}) {
        fake.tick = 100;
        EXPECT_TRUE(wait_slide_ticks(count));
        EXPECT_EQ(fake.tick, 100u + count);
    }
}

TEST_F(SlideTimer, TicksMissedByALateWakeCount) {
    // Every tick that went by counts, also when the sleep saw the count move
    // by more than one: 36 ticks are 36 ticks however the wait woke.
    fake.ticks_per_wait = 3;
    for (uint16_t count : {uint16_t{1}, uint16_t{35}, uint16_t{36}}) {
        fake.tick = 100;
        EXPECT_TRUE(wait_slide_ticks(count));
        EXPECT_EQ(fake.tick, 100u + (count + 2) / 3 * 3) << count;
    }
}

TEST_F(SlideTimer, CtrlBreakEndsTheWait) {
    fake.break_at = 10;
    EXPECT_FALSE(wait_slide_ticks(36));
    EXPECT_EQ(fake.tick, 10u);
    EXPECT_TRUE(break_pending());
}

}  // namespace
