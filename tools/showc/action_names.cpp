/*
 * Translates between byte codes and their names in the text form. The tables are plain pairs,
 * searched from the front by both functions, and the caller passes the entry count. A byte that
 * has no name travels as a number instead.
 */
#include "action_names.h"

#include "text_codec.h"

// clang-format off
const NameValue TRIGGER_NAMES[12] = {
    {"function", 1}, {"cursor", 2}, {"edit", 3},  {"punct", 4},  {"lower", 5},  {"upper", 6},
    {"letter", 7},   {"digit", 8},  {"timer", 9}, {"idle", 10}, {"class", 11}, {"slide-timer", 17},
};
// clang-format on

// clang-format off
const NameValue CLASS_NAMES[5] = {
    {"alnum", 12}, {"control", 13}, {"char", 14}, {"key", 15}, {"not-timer", 16},
};
// clang-format on

// clang-format off
const NameValue ACTION_NAMES[10] = {
    {"none", 0},        {"goto", 1},   {"call", 2}, {"return", 3}, {"start-timer", 4},
    {"typein", 5},      {"end", 6},    {"pass", 7}, {"consult", 8}, {"chain", 9},
};
// clang-format on

bool lookup_name(const NameValue* table, int count, const std::string& name, uint8_t* out) {
    for (int i = 0; i < count; ++i)
        if (name == table[i].name) {
            *out = table[i].value;
            return true;
        }
    long n;
    // The 0 to 255 limit keeps the cast below lossless.
    if (!parse_number(name, 0, 255, &n)) return false;
    *out = static_cast<uint8_t>(n);
    return true;
}

std::string name_of(const NameValue* table, int count, uint8_t value) {
    for (int i = 0; i < count; ++i)
        if (table[i].value == value) return table[i].name;
    // With TRIGGER_NAMES, 12 has no entry and gives "12".
    return std::to_string(value);
}
