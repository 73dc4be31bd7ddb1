// Finding, checking and reviving the long-name entries of an erased file.
#include "long_name.h"

#include <cstring>
#include <new>

#include "entry_listing.h"
#include "name_check.h"
#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/little_endian.h"
#include "utillib/fat.h"

namespace {

// The offsets of a part's 13 characters: 5, 6 and 2 of them.
constexpr uint16_t NAME_END = 0x0000;
constexpr uint16_t NAME_PAD = 0xFFFF;

uint16_t part_unit(const uint8_t* part, int i) { return get_le16(part + LONG_NAME_UNIT_AT[i]); }

bool is_erased_part(const uint8_t* part, uint8_t checksum) {
    return part[0] == DIR_ENTRY_ERASED && part[DIR_ATTRIBUTE_AT] == DIR_ATTR_LONG_NAME &&
           part[LONG_NAME_TYPE_AT] == 0 && get_le16(part + DIR_START_AT) == 0 &&
           part[LONG_NAME_CHECKSUM_AT] == checksum;
}

bool is_name_unit(uint16_t unit) {
    if (unit < 0x20 || unit == NAME_PAD) return false;
    return unit >= 0x80 || std::strchr("\"*/:<>?\\|", unit) == nullptr;
}

// The name characters of a part: 13 when it is full, else those before
// 0000h when FFFFh fills the rest; -1 when the part is neither.
int part_length(const uint8_t* part) {
    int i = 0;
    while (i < LONG_NAME_PART_UNITS && is_name_unit(part_unit(part, i))) ++i;
    if (i == LONG_NAME_PART_UNITS) return i;
    if (part_unit(part, i) != NAME_END) return -1;
    for (int j = i + 1; j < LONG_NAME_PART_UNITS; ++j)
        if (part_unit(part, j) != NAME_PAD) return -1;
    return i;
}

uint16_t fold(uint16_t unit) { return unit >= 'a' && unit <= 'z' ? static_cast<uint16_t>(unit - 'a' + 'A') : unit; }

// A name that fills its top part exactly looks the same as a run whose top
// part a later entry took: it must end in the extension of the short name.
bool ends_in_extension(const LongName& name, const uint8_t* short_entry) {
    int dot = -1;
    for (int i = 0; i < name.length; ++i)
        if (name.units[i] == '.') dot = i;
    uint8_t extension[3] = {' ', ' ', ' '};
    int n = 0;
    for (int i = dot + 1; dot >= 0 && i < name.length && n < 3; ++i) {
        uint16_t unit = fold(name.units[i]);
        if (unit == ' ') continue;
        extension[n++] = unit < 0x80 ? static_cast<uint8_t>(unit) : '_';
    }
    return std::memcmp(extension, short_entry + 8, 3) == 0;
}

// The one first character whose short name has this checksum: the checksum
// is a bijection of the first byte, so there is exactly one.
uint8_t checksum_first(const uint8_t* short_entry, uint8_t checksum) {
    uint8_t form[11];
    std::memcpy(form, short_entry, 11);
    for (int c = 0; c < 256; ++c) {
        form[0] = static_cast<uint8_t>(c);
        if (short_name_checksum(form) == checksum) return static_cast<uint8_t>(c);
    }
    return 0;
}

std::u16string folded(const uint16_t* units, int length) {
    std::u16string text;
    for (int i = 0; i < length; ++i) text.push_back(static_cast<char16_t>(fold(units[i])));
    return text;
}

}  // namespace

uint8_t short_name_checksum(const uint8_t name[11]) {
    uint8_t sum = 0;
    for (int i = 0; i < 11; ++i) sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + name[i]);
    return sum;
}

void find_long_name(const uint8_t* entries, uint16_t index, LongName* name) {
    name->parts = 0;
    name->length = 0;
    name->first = 0;
    if (index == 0) return;
    const uint8_t* short_entry = entries + static_cast<uint32_t>(index) * DIR_ENTRY_BYTES;
    uint8_t checksum = entries[static_cast<uint32_t>(index - 1) * DIR_ENTRY_BYTES + LONG_NAME_CHECKSUM_AT];
    int parts = 0;
    bool ended = false;
    while (parts < LONG_NAME_MAX_PARTS && parts < index) {
        const uint8_t* part = entries + static_cast<uint32_t>(index - 1 - parts) * DIR_ENTRY_BYTES;
        if (!is_erased_part(part, checksum)) break;
        int length = part_length(part);
        if (length <= 0) {  // a part that is neither full nor ends the name
            name->length = 0;
            return;
        }
        for (int i = 0; i < length; ++i) name->units[name->length++] = part_unit(part, i);
        ++parts;
        if (length < LONG_NAME_PART_UNITS) {
            ended = true;
            break;
        }
    }
    // A part of the same checksum above the one that ends the name: the run
    // is not one name.
    bool more_above = ended && parts < index &&
                      is_erased_part(entries + static_cast<uint32_t>(index - 1 - parts) * DIR_ENTRY_BYTES, checksum);
    if (parts == 0 || more_above || name->length > LONG_NAME_MAX_UNITS) {
        name->length = 0;
        return;
    }
    uint8_t first = checksum_first(short_entry, checksum);
    bool valid = valid_first_char(first) && !(first >= 'a' && first <= 'z') && first != DIR_ENTRY_ERASED;
    if (!valid || (!ended && !ends_in_extension(*name, short_entry))) {
        name->length = 0;
        return;
    }
    name->parts = static_cast<uint16_t>(parts);
    name->first = first;
}

void long_name_text(const LongName& name, char* out, int room) {
    int length = name.length < room - 1 ? name.length : room - 1;
    if (length < 0) length = 0;
    for (int i = 0; i < length; ++i) {
        uint16_t unit = name.units[i];
        int byte = unit < 0x80 ? unit : cp437_from_unicode(unit);
        out[i] = static_cast<char>(byte < 0 ? '_' : byte);
    }
    if (length < name.length && length >= 3) std::memcpy(out + length - 3, "...", 3);
    out[length] = '\0';
}

void revive_long_name(uint8_t* entries, uint16_t index, const LongName& name) {
    for (int p = 0; p < name.parts; ++p) {
        uint8_t ordinal = static_cast<uint8_t>(p + 1);
        if (p + 1 == name.parts) ordinal = static_cast<uint8_t>(ordinal | LONG_NAME_LAST);
        entries[static_cast<uint32_t>(index - 1 - p) * DIR_ENTRY_BYTES] = ordinal;
    }
}

bool take_live_names(TakenLongNames* taken, const uint8_t* entries, uint16_t count) {
    try {
        uint16_t units[LONG_NAME_MAX_PARTS * LONG_NAME_PART_UNITS] = {};
        int run_length = -1;  // units of the run of long-name entries being read, -1: none
        for (uint16_t i = 0; i < count; ++i) {
            const uint8_t* entry = entries + static_cast<uint32_t>(i) * DIR_ENTRY_BYTES;
            if (entry[0] == DIR_ENTRY_END) break;
            if (entry[0] == DIR_ENTRY_ERASED) {
                run_length = -1;
                continue;
            }
            if (entry[DIR_ATTRIBUTE_AT] == DIR_ATTR_LONG_NAME) {
                int ordinal = entry[0] & LONG_NAME_ORDINAL;
                if (ordinal == 0 || ordinal > LONG_NAME_MAX_PARTS) continue;
                if ((entry[0] & LONG_NAME_LAST) != 0) {
                    run_length = 0;
                    std::memset(units, 0, sizeof units);  // parts the run lacks read as its end
                }
                for (int u = 0; u < LONG_NAME_PART_UNITS; ++u) {
                    int at = (ordinal - 1) * LONG_NAME_PART_UNITS + u;
                    units[at] = part_unit(entry, u);
                    if (run_length >= 0 && (entry[0] & LONG_NAME_LAST) != 0 && units[at] != NAME_END &&
                        units[at] != NAME_PAD)
                        run_length = at + 1;
                }
                continue;
            }
            if (run_length > 0) taken->names.insert(folded(units, run_length));
            run_length = -1;
            if (entry[DIR_ATTRIBUTE_AT] == DOS_ATTR_VOLUME) continue;
            uint16_t short_units[12];
            int n = 0;
            for (int k = 0; k < 8 && entry[k] != ' '; ++k) short_units[n++] = entry[k];
            if (entry[8] != ' ') short_units[n++] = '.';
            for (int k = 8; k < 11 && entry[k] != ' '; ++k) short_units[n++] = entry[k];
            taken->names.insert(folded(short_units, n));
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool long_name_taken(const TakenLongNames& taken, const LongName& name) {
    return taken.names.count(folded(name.units, name.length)) != 0;
}

void add_long_name(TakenLongNames* taken, const LongName& name) {
    try {
        taken->names.insert(folded(name.units, name.length));
    } catch (const std::bad_alloc&) {
        // A name left out of the set is only checked less.
    }
}
