// The bad-sector list of an image drive (DOSDRIVE_x_BAD): logical sectors
// of the volume that fail every read and write, the way a damaged floppy
// fails.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct BadSectorRange {
    uint32_t first;
    uint32_t last;  // inclusive
};

struct BadSectorList {
    std::vector<BadSectorRange> ranges;  // sorted, merged, never overlapping
};

// Parses a list such as "12,100-120" (blanks around the items are allowed;
// an empty text is an empty list).  On a malformed list gives false and the
// reason.
[[nodiscard]] bool parse_bad_sectors(const std::string& text, BadSectorList* list, std::string* reason);

// The number of sectors from `first` on, at most `count`, before the first
// bad one.
uint32_t good_sectors_from(const BadSectorList& list, uint32_t first, uint32_t count);
