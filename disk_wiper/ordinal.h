// Ordinal suffixes of the pass headings and the cluster error lines.
#pragma once

#include <cstdint>

// "st", "nd", "rd" or "th" for n: 1st, 2nd, 3rd, 4th, 11th, 12th, 13th,
// 21st, 112th, 301st.
const char* ordinal_suffix(uint32_t n);
