// The wipe pattern rules shared by the file wiper SX and the disk wiper KZ:
// how the switches /G, /Vn and /Rn become a WipePlan, and the passes of one
// repetition that the plan gives.
//
// One repetition, plain mode:      write wipe_value.
// One repetition, government mode: write FFh ("1's"), write 00h ("0's"),
//                                  write wipe_value, read wipe_value back.
// The repetition runs repeat_count times; in government mode every
// repetition ends with its own verify.
#pragma once

#include <cstdint>

#include "utillib/text_builder.h"

// The wipe value of government mode when /Vn is not given.
constexpr uint8_t GOVERNMENT_VALUE = 0xF6;
// The first two write passes of a government repetition.
constexpr uint8_t GOVERNMENT_ONES = 0xFF;
constexpr uint8_t GOVERNMENT_ZEROS = 0x00;

struct WipePlan {
    uint8_t wipe_value;    // written by the only (plain) or third (government) write pass; expected by the verify
    int16_t repeat_count;  // repetitions of the pass sequence; 1 or more
    uint8_t government;    // 1 in government mode (/G)
};

enum class WipePassKind : uint8_t {
    Write,   // write the value over the whole space
    Verify,  // read the whole space back and compare every byte with the value
};

struct WipePass {
    WipePassKind kind;
    uint8_t value;
};

constexpr int WIPE_PASSES_MAX = 4;

// The plan from the results of find_switch("G"), switch_value("V") and
// switch_value("R") (see utillib/cmdline.h):
//   government   any non-zero G result, cleared again by `delete_only` (the
//                file wiper's /N; the disk wiper passes 0);
//   wipe_value   a number n from 0 to 32,766 after /V (a negative V result):
//                n when n <= 255, else 0; otherwise GOVERNMENT_VALUE in
//                government mode and 0 in plain mode;
//   repeat_count a number n after /R: n, with 0 taken as 1; otherwise 1.
// Numbers of 32,767 and more come back from switch_value as non-negative
// results and so count as absent.
WipePlan wipe_plan_from_switches(int16_t government_switch, int16_t value_switch, int16_t repeat_switch,
                                 int delete_only);

// The plan from the command line's switches /G, /V and /R.
WipePlan make_wipe_plan(int delete_only);

// Fills `passes` with the passes of one repetition of `plan`, in order, and
// gives their number (1 in plain mode, 4 in government mode).
int wipe_plan_passes(const WipePlan& plan, WipePass passes[WIPE_PASSES_MAX]);

// Appends the name of a wipe value as the summaries and headings write it:
// "hex value 'F6'" for F6h, else "decimal value '", the value in decimal
// and "'".  At most 20 bytes are appended, the zero included.
void append_value_text(TextBuilder& out, uint8_t value);
