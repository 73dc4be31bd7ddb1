// Inside the frame: the layout of the data segment.
#pragma once

#include <cstdint>

// Keeps `paragraphs` for the data segment: the static data from offset 0,
// the stack above it, the heap from the top of the stack to data_top; sets
// stack_limit and data_top, empties the heap and the stack.
void lay_out_data_segment(uint16_t paragraphs, uint16_t static_data_bytes);
