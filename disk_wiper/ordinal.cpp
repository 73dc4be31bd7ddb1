// Ordinal suffixes.
#include "ordinal.h"

// The tens digit decides first: 112 leaves 12 and gives "th", while 301 leaves 1 and gives "st".
const char* ordinal_suffix(uint32_t n) {
    uint32_t last_two = n % 100;
    if (last_two / 10 == 1) return "th";
    switch (last_two % 10) {
        case 1:
            return "st";
        case 2:
            return "nd";
        case 3:
            return "rd";
        default:
            return "th";
    }
}
