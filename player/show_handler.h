// The show: the handler at the bottom of the handler stack, which runs each
// slide's entry timer and answers events through the slides' action lists
// and the show-wide one.
#pragma once

#include <cstdint>

#include "slide_navigation.h"

// Consumes every event (returns true).
bool show_handler(uint16_t tag, uint32_t data, uint16_t event_type, int16_t event_value);

constexpr int MAX_PASSES = 99;
