// Names of the trigger kinds, action codes, targets and item kinds of the
// text form.
#pragma once

#include <cstdint>
#include <string>

struct NameValue {
    const char* name;
    uint8_t value;
};

extern const NameValue TRIGGER_NAMES[12];
extern const NameValue CLASS_NAMES[5];
extern const NameValue ACTION_NAMES[10];

// The value of `name` in a table, or a number from 0 to 255.
[[nodiscard]] bool lookup_name(const NameValue* table, int count, const std::string& name, uint8_t* out);
// The table's name for `value`, or its number.
std::string name_of(const NameValue* table, int count, uint8_t value);
