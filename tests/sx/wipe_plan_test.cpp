// The wipe pattern rules: switch results to WipePlan, the passes of one
// repetition, the value text, and make_wipe_plan over a real command line.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "wipe_plan.h"
#include "utillib/cmdline.h"

namespace {

// These two stand for what switch_value returns when a switch is missing (0) and when it is
// present without a usable number (1).
constexpr int16_t ABSENT = 0;
constexpr int16_t GIVEN = 1;

// Builds the code switch_value gives for a typed number. With the bias of 32,767, /V5 is -32762,
// and numbers from 0 to 32,766 all come out negative, apart from the codes 0 and 1.
int16_t typed(int n) { return static_cast<int16_t>(n - SWITCH_NUMBER_BIAS); }

struct PlanCase {
    const char* what;
    // Raw switch_value results for /G, /V and /R, not the numbers typed.
    int16_t g, v, r;
    int delete_only;
    uint8_t wipe_value;
    int16_t repeat_count;
    uint8_t government;
};

// A value above 255 becomes 0 and is not cut to its low byte, which for 300 would be 44. /G
// supplies its own value only when /V has no number. Delete-only turns the government passes off
// but keeps a typed /V. A repeat count is never below 1, so /R0 gives 1.
const PlanCase PLAN_CASES[] = {
    {"nothing", ABSENT, ABSENT, ABSENT, 0, 0, 1, 0},
    {"/G", GIVEN, ABSENT, ABSENT, 0, GOVERNMENT_VALUE, 1, 1},
    {"/G+", SWITCH_PLUS, ABSENT, ABSENT, 0, GOVERNMENT_VALUE, 1, 1},
    {"/G-", SWITCH_MINUS, ABSENT, ABSENT, 0, GOVERNMENT_VALUE, 1, 1},
    {"/G /V5", GIVEN, typed(5), ABSENT, 0, 5, 1, 1},
    {"/G /V0", GIVEN, typed(0), ABSENT, 0, 0, 1, 1},
    {"/V5", ABSENT, typed(5), ABSENT, 0, 5, 1, 0},
    {"/V255", ABSENT, typed(255), ABSENT, 0, 255, 1, 0},
    {"/V256", ABSENT, typed(256), ABSENT, 0, 0, 1, 0},
    {"/V300", ABSENT, typed(300), ABSENT, 0, 0, 1, 0},
    {"/V32766", ABSENT, typed(32766), ABSENT, 0, 0, 1, 0},
    {"/V without digits", ABSENT, GIVEN, ABSENT, 0, 0, 1, 0},
    {"/G /V without digits", GIVEN, GIVEN, ABSENT, 0, GOVERNMENT_VALUE, 1, 1},
    {"/G /V+", GIVEN, SWITCH_PLUS, ABSENT, 0, GOVERNMENT_VALUE, 1, 1},
    {"/G /N", GIVEN, ABSENT, ABSENT, 1, 0, 1, 0},
    {"/G /N /V7", GIVEN, typed(7), ABSENT, 1, 7, 1, 0},
    {"/R3", ABSENT, ABSENT, typed(3), 0, 0, 3, 0},
    {"/R0", ABSENT, ABSENT, typed(0), 0, 0, 1, 0},
    {"/R1", ABSENT, ABSENT, typed(1), 0, 0, 1, 0},
    {"/R without digits", ABSENT, ABSENT, GIVEN, 0, 0, 1, 0},
    {"/R32766", ABSENT, ABSENT, typed(32766), 0, 0, 32766, 0},
    // 32,767 and more come back from switch_value as 0 or a positive code.
    {"/R32767", ABSENT, ABSENT, 0, 0, 0, 1, 0},
    {"/R40000", ABSENT, ABSENT, 7233, 0, 0, 1, 0},
};

TEST(WipePlanRules, SwitchResultsGiveThePlan) {
    for (const PlanCase& c : PLAN_CASES) {
        WipePlan plan = wipe_plan_from_switches(c.g, c.v, c.r, c.delete_only);
        EXPECT_EQ(plan.wipe_value, c.wipe_value) << c.what;
        EXPECT_EQ(plan.repeat_count, c.repeat_count) << c.what;
        EXPECT_EQ(plan.government, c.government) << c.what;
    }
}

TEST(WipePlanRules, PassesOfOneRepetition) {
    // The three plans below share this array, so the returned count is asserted first: entries
    // beyond it are unset or left from the plan before.
    WipePass passes[WIPE_PASSES_MAX];

    // The fields are value, repeat count and government flag. A repeat count of 3 still gives one
    // pass, because the list describes a single repetition.
    WipePlan plain{5, 3, 0};
    ASSERT_EQ(wipe_plan_passes(plain, passes), 1);
    EXPECT_EQ(passes[0].kind, WipePassKind::Write);
    EXPECT_EQ(passes[0].value, 5);

    WipePlan government{GOVERNMENT_VALUE, 1, 1};
    ASSERT_EQ(wipe_plan_passes(government, passes), 4);
    // 0xFF and 0x00 are fixed, and the plan's own value is written last. The verify has to follow
    // that write, since it looks for the value then in the file.
    const WipePass expected[] = {{WipePassKind::Write, 0xFF},
                                 {WipePassKind::Write, 0x00},
                                 {WipePassKind::Write, 0xF6},
                                 {WipePassKind::Verify, 0xF6}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(passes[i].kind, expected[i].kind) << i;
        EXPECT_EQ(passes[i].value, expected[i].value) << i;
    }

    // A typed value replaces only the third pass and the verify; the count stays at four although
    // the plan repeats twice.
    WipePlan government_v9{9, 2, 1};
    ASSERT_EQ(wipe_plan_passes(government_v9, passes), 4);
    EXPECT_EQ(passes[2].value, 9);
    EXPECT_EQ(passes[3].kind, WipePassKind::Verify);
    EXPECT_EQ(passes[3].value, 9);
}

TEST(WipePlanRules, ValueText) {
    const struct {
        uint8_t value;
        const char* text;
    } cases[] = {
        {0xF6, "hex value 'F6'"},
        {0, "decimal value '0'"},
        {9, "decimal value '9'"},
        {255, "decimal value '255'"},
    };
    for (const auto& c : cases) {
        char buffer[40];
        TextBuilder out(buffer);
        out.append("Writing ");
        append_value_text(out, c.value);
        EXPECT_EQ(std::string(buffer), std::string("Writing ") + c.text);
        EXPECT_EQ(out.length(), static_cast<int>(std::strlen(buffer)));
        EXPECT_FALSE(out.cut());
    }
}

// make_wipe_plan asks the command line itself.
WipePlan plan_for(const char* tail, int delete_only) {
    // split_words cuts the line in place, so it needs a writable copy and not the caller's
    // literal. Being static, the copy outlives this call.
    static char copy[128];
    std::strncpy(copy, tail, sizeof copy - 1);
    copy[sizeof copy - 1] = 0;
    // Without the reset, words and switches from the previous tail would still be counted.
    reset_command_line();
    split_words(copy);
    return make_wipe_plan(delete_only);
}

TEST(WipePlanRules, MakeWipePlanReadsTheCommandLine) {
    // Switches may be in lower case and run together without a blank. The typed 9 takes the place
    // of the government value.
    WipePlan plan = plan_for("*.* /g/v9 /r3", 0);
    EXPECT_EQ(plan.government, 1);
    EXPECT_EQ(plan.wipe_value, 9);
    EXPECT_EQ(plan.repeat_count, 3);

    plan = plan_for("*.* /G /N", 1);
    EXPECT_EQ(plan.government, 0);
    EXPECT_EQ(plan.wipe_value, 0);

    // The last of two switches wins; /RX is another switch, not R.
    plan = plan_for("*.* /R2 /R5 /RX /V1 /V2", 0);
    EXPECT_EQ(plan.repeat_count, 5);
    EXPECT_EQ(plan.wipe_value, 2);

    // A letter after the digits spoils the number, so /R3X counts as /R without one and the repeat
    // count is 1.
    plan = plan_for("*.* /R3X", 0);
    EXPECT_EQ(plan.repeat_count, 1);
}

}  // namespace
