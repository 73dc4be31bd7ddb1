// The wipe pattern rules: switches to WipePlan, and the passes it gives.
#include "wipe_plan.h"

#include "utillib/cmdline.h"
#include "utillib/console.h"

namespace {

// A switch_value result that carries a number gives that number back, from
// 0 to 32,766; every other result gives -1.
int32_t typed_number(int16_t switch_result) {
    // Only a negative result carries a number, stored less SWITCH_NUMBER_BIAS; adding the bias
    // gives it back.
    if (switch_result >= 0) {
        return -1;
    }
    return static_cast<int32_t>(switch_result) + SWITCH_NUMBER_BIAS;
}

}  // namespace

WipePlan wipe_plan_from_switches(int16_t government_switch, int16_t value_switch, int16_t repeat_switch,
                                 int delete_only) {
    WipePlan plan{};
    // Settled before the value, whose default depends on it; /G together with /N yields a plain
    // plan.
    plan.government = (government_switch != 0 && !delete_only) ? 1 : 0;

    int32_t value = typed_number(value_switch);
    if (value >= 0) {
        // A number above 255 becomes 0 and not the mode's default: /G /V300 gives 0, while /G
        // alone gives F6h.
        plan.wipe_value = value <= 255 ? static_cast<uint8_t>(value) : 0;
    } else {
        plan.wipe_value = plan.government ? GOVERNMENT_VALUE : 0;
    }

    int32_t repeats = typed_number(repeat_switch);
    // Both an absent number (-1) and /R0 fail this test and give one repetition.
    if (repeats > 0) {
        plan.repeat_count = static_cast<int16_t>(repeats);
    } else {
        plan.repeat_count = 1;
    }
    return plan;
}

WipePlan make_wipe_plan(int delete_only) {
    int16_t government_switch = find_switch("G");
    int16_t value_switch = switch_value("V");
    int16_t repeat_switch = switch_value("R");
    return wipe_plan_from_switches(government_switch, value_switch, repeat_switch, delete_only);
}

int wipe_plan_passes(const WipePlan& plan, WipePass passes[WIPE_PASSES_MAX]) {
    if (!plan.government) {
        // The other three entries stay as they were, so a caller may read only as many as the
        // returned count.
        passes[0] = {WipePassKind::Write, plan.wipe_value};
        return 1;
    }
    passes[0] = {WipePassKind::Write, GOVERNMENT_ONES};
    passes[1] = {WipePassKind::Write, GOVERNMENT_ZEROS};
    passes[2] = {WipePassKind::Write, plan.wipe_value};
    // The verify expects the value of the write just before it, so these two must stay together
    // and in this order.
    passes[3] = {WipePassKind::Verify, plan.wipe_value};
    return 4;
}

void append_value_text(TextBuilder& out, uint8_t value) {
    if (value == GOVERNMENT_VALUE) {
        out.append("hex value 'F6'");
        return;
    }
    out.append("decimal value '");
    number_text(out, value, 0);
    out.append("'");
}
