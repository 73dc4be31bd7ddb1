// Which action record of a list an event triggers.
#pragma once

#include <cstdint>

#include "cell_pool.h"

// Whether the record's trigger (kind in byte 3, key in byte 4) matches the
// event.
bool trigger_matches(const uint8_t* record, uint16_t event_type, int16_t event_value);
// The first record of the list (a chain of action records) that the event
// triggers, or 0.
CellHandle find_action(const CellPool* pool, CellHandle list, uint16_t event_type, int16_t event_value);
