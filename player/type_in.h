// The type-in line: an action that edits it with the event.
#pragma once

#include <cstdint>

// A character is added (the low tone when the line is full), Backspace
// takes the last one back (the low tone when it is empty), anything else
// sounds the error tone.
void type_in(uint16_t event_type, int16_t event_value);
