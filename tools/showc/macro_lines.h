// The lines of one macro block (`steps`, `length`, `state`, `position`,
// `last-cell`, `description`, `step-cells`): read into a MacroModel and
// written back.  A show's `macro 0` ... `macro 9` blocks and a macro file's
// `macro A` ... `macro Z` blocks hold the same lines; the block headings and
// the statements around them belong to the show and macro file texts.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "show_model.h"

// What the `steps` and `length` lines of one block said, until the block is
// finished.
struct MacroDraft {
    std::vector<std::pair<uint8_t, uint8_t>> steps;  // (type, value) events
    bool steps_given = false;
    bool length_given = false;
};

// Reads the line of words `w` into `m` (and `draft`) when it is a macro
// line, and gives true then: `why` is left empty when the line was read, and
// says what is wrong otherwise (a one-number line such as `state` with
// another number of words: its keyword and `count_error`).  False when it is
// no macro line: the caller's own statements may know it.
[[nodiscard]] bool read_macro_line(const std::vector<std::string>& w, MacroModel* m, MacroDraft* draft,
                                   const char* count_error, std::string* why);

// The step chain of a block whose `steps` were given: two bytes an event,
// padded with zeros to whole cells of 14 bytes (one cell at the least, as
// the chain of every file holds), and the length when no `length` was given.
void finish_macro(const MacroDraft& draft, MacroModel* m);

// Whether the slot holds nothing but its defaults (it is then not written).
bool macro_is_default(const MacroModel& m);

// The lines that give `m` back, each ended by "\n": steps by name when the
// chain holds exactly the recorded ones, else `length` and `step-cells`.
std::string macro_lines(const MacroModel& m);
