// One fuzz input: a show file loaded as the player loads it, then drawn and
// walked the way the player would.
#pragma once

#include <cstddef>
#include <cstdint>

void load_one_show(const uint8_t* data, size_t size);
