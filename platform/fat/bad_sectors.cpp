/*
 * Parses the text of a bad-sector list into sorted, merged ranges and tells how far a transfer can
 * go before it meets one. The parser collects ranges as written, then sorts and joins them; the
 * lookup is a binary search that depends on that order.
 */
#include "fat/bad_sectors.h"

#include <algorithm>

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Reads a decimal sector number at text[*at]; false when there is none or
// it does not fit 32 bits.
bool read_number(const std::string& text, size_t* at, uint32_t* value) {
    size_t i = *at;
    uint64_t n = 0;
    size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        n = n * 10 + static_cast<uint64_t>(text[i] - '0');
        // Tested after each digit, so the 64-bit sum cannot overflow however long the number is:
        // 4294967296 fails at its last digit.
        if (n > 0xFFFFFFFFu) {
            return false;
        }
        i++;
        digits++;
    }
    if (digits == 0) {
        return false;
    }
    *at = i;
    *value = static_cast<uint32_t>(n);
    return true;
}

void skip_blanks(const std::string& text, size_t* at) {
    while (*at < text.size() && is_blank(text[*at])) {
        (*at)++;
    }
}

}  // namespace

bool parse_bad_sectors(const std::string& text, BadSectorList* list, std::string* reason) {
    // Ranges gather here first, so a malformed text leaves the caller's list as it was.
    std::vector<BadSectorRange> ranges;
    size_t at = 0;
    skip_blanks(text, &at);
    if (at == text.size()) {
        list->ranges.clear();
        return true;
    }
    for (;;) {
        skip_blanks(text, &at);
        BadSectorRange range{};
        size_t item_start = at;
        if (!read_number(text, &at, &range.first)) {
            *reason = "bad sector list: \"" + text.substr(item_start) + "\" does not start with a sector number";
            return false;
        }
        // A single number is a range of one sector.
        range.last = range.first;
        skip_blanks(text, &at);
        if (at < text.size() && text[at] == '-') {
            at++;
            skip_blanks(text, &at);
            if (!read_number(text, &at, &range.last) || range.last < range.first) {
                *reason = "bad sector list: \"" + text.substr(item_start) + "\" is not a range from low to high";
                return false;
            }
            skip_blanks(text, &at);
        }
        ranges.push_back(range);
        if (at == text.size()) {
            break;
        }
        if (text[at] != ',') {
            *reason = "bad sector list: unexpected \"" + text.substr(at) + "\"";
            return false;
        }
        // A number has to follow the comma, so "12," is refused at the next turn.
        at++;
    }

    std::sort(ranges.begin(), ranges.end(),
              [](const BadSectorRange& a, const BadSectorRange& b) { return a.first < b.first; });
    list->ranges.clear();
    for (const BadSectorRange& r : ranges) {
        // Overlapping and touching ranges are joined: "10-20,21-30,15" ends as 10-30. A range that
        // ends at the highest number is tested apart, since adding 1 would wrap to 0.
        if (!list->ranges.empty() &&
            (list->ranges.back().last == 0xFFFFFFFFu || r.first <= list->ranges.back().last + 1)) {
            list->ranges.back().last = std::max(list->ranges.back().last, r.last);
        } else {
            list->ranges.push_back(r);
        }
    }
    return true;
}

// Since the ranges are sorted and disjoint, their last sectors ascend too, as the search needs.
// With 100-120 bad, 20 sectors from 90 give 10, from 110 give 0 and from 121 give all 20.
uint32_t good_sectors_from(const BadSectorList& list, uint32_t first, uint32_t count) {
    // The first range that does not end before `first`.
    auto it = std::lower_bound(list.ranges.begin(), list.ranges.end(), first,
                               [](const BadSectorRange& r, uint32_t s) { return r.last < s; });
    if (it == list.ranges.end()) {
        return count;
    }
    if (it->first <= first) {
        return 0;
    }
    uint64_t room = static_cast<uint64_t>(it->first) - first;
    return room < count ? static_cast<uint32_t>(room) : count;
}
