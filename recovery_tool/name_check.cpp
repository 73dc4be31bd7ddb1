// First characters for erased entries and the names already taken.
#include "name_check.h"

#include <cstring>

#include "platform/dos.h"
#include "entry_listing.h"
#include "utillib/fat.h"

namespace {

uint8_t upper_byte(uint8_t c) { return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 'a' + 'A') : c; }

}  // namespace

int valid_first_char(uint8_t c) {
    if (c <= 0x20) return 0;
    return std::strchr(".\"/\\[]:|<>+=;,", c) == nullptr ? 1 : 0;
}

void restored_name_form(const uint8_t* entries, uint16_t index, uint8_t candidate, uint8_t form[11]) {
    const uint8_t* entry = entries + static_cast<uint32_t>(index) * ENTRY_BYTES;
    std::memset(form, ' ', 11);
    form[0] = upper_byte(candidate);
    for (int i = 1; i < 8 && entry[i] != ' ' && entry[i] != 0; ++i) form[i] = entry[i];
    if (entry[8] != ' ' && entry[8] != 0)
        for (int i = 8; i < 11 && entry[i] != ' ' && entry[i] != 0; ++i) form[i] = entry[i];
}

int name_in_use(const uint8_t* entries, uint16_t count, uint16_t index, uint8_t candidate) {
    uint8_t used[256];
    first_chars_in_use(entries, count, index, used);
    return used[upper_byte(candidate)];
}

void first_chars_in_use(const uint8_t* entries, uint16_t count, uint16_t index, uint8_t used[256]) {
    uint8_t form[11];
    restored_name_form(entries, index, 'A', form);
    std::memset(used, 0, 256);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* entry = entries + i * ENTRY_BYTES;
        if (entry[0] == DIR_ENTRY_END) break;
        uint8_t attribute = entry[ENTRY_ATTRIBUTE];
        if (attribute == DIR_ATTR_LONG_NAME || attribute == DOS_ATTR_VOLUME) continue;
        if (std::memcmp(entry + 1, form + 1, 10) == 0) used[entry[0]] = 1;
    }
}

uint8_t automatic_first_char(const uint8_t* entries, uint16_t count, uint16_t index) {
    uint8_t used[256];
    first_chars_in_use(entries, count, index, used);
    for (uint8_t c = 'A'; c <= 'Z'; ++c)
        if (!used[c]) return c;
    for (uint8_t c = '0'; c <= '9'; ++c)
        if (!used[c]) return c;
    return 0;
}
