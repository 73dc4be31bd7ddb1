// First characters for erased entries and the names already taken.
#include "name_check.h"

#include <cstring>

#include "platform/dos.h"
#include "entry_listing.h"
#include "utillib/fat.h"

namespace {

constexpr uint32_t NAME_BYTES = 11;

// Only ASCII a-z change; bytes from 80h up pass as they are, so accented letters are not folded.
uint8_t upper_byte(uint8_t c) { return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 'a' + 'A') : c; }

// FNV-1a over the 11 bytes.
uint32_t name_hash(const uint8_t* name) {
    uint32_t hash = 2166136261u;
    for (uint32_t i = 0; i < NAME_BYTES; ++i) hash = (hash ^ name[i]) * 16777619u;
    return hash;
}

// The slot that holds `name`, or the empty slot where it would go.
uint8_t* slot_for(const NameSet& set, const uint8_t* name) {
    // Masking replaces a modulo and is right only while `slots` is a power of two. The search
    // stops only at a match or an empty slot, so the table must never fill up.
    uint32_t mask = set.slots - 1;
    for (uint32_t i = name_hash(name) & mask;; i = (i + 1) & mask) {
        uint8_t* slot = set.names + static_cast<size_t>(i) * NAME_BYTES;
        if (slot[0] == 0 || std::memcmp(slot, name, NAME_BYTES) == 0) return slot;
    }
}

void add_name(NameSet* set, const uint8_t* name) {
    // A name beginning with 00h is the end of the directory, never an entry's.
    if (name[0] != 0) std::memcpy(slot_for(*set, name), name, NAME_BYTES);
}

bool counts_as_name(const uint8_t* entry) {
    uint8_t attribute = entry[DIR_ATTRIBUTE_AT];
    return attribute != DIR_ATTR_LONG_NAME && attribute != DOS_ATTR_VOLUME;
}

}  // namespace

int valid_first_char(uint8_t c) {
    if (c <= 0x20 || c == 0x7F) return 0;
    return std::strchr(".\"/\\[]:|<>+=;,*?", c) == nullptr ? 1 : 0;
}

void restored_name_form(const uint8_t* entries, uint16_t index, uint8_t candidate, uint8_t form[11]) {
    const uint8_t* entry = entries + static_cast<uint32_t>(index) * DIR_ENTRY_BYTES;
    std::memset(form, ' ', 11);
    form[0] = upper_byte(candidate);
    // Copying stops at the first blank or 00h, so bytes after it are dropped: E5h "OO", blank, "X"
    // with extension "TXT" and candidate 'f' gives "FOO", five blanks, "TXT".
    for (int i = 1; i < 8 && entry[i] != ' ' && entry[i] != 0; ++i) form[i] = entry[i];
    if (entry[8] != ' ' && entry[8] != 0)
        for (int i = 8; i < 11 && entry[i] != ' ' && entry[i] != 0; ++i) form[i] = entry[i];
}

bool make_name_set(NameSet* set, const uint8_t* entries, uint16_t count) {
    uint32_t live = 0;
    while (live < count && entries[live * DIR_ENTRY_BYTES] != DIR_ENTRY_END) ++live;
    // Erased entries count in `live` too, under their E5h names. Giving each back once adds at
    // most `live` more names, so 2 * live + 2 slots keep one empty: 10 entries need 22 and get 32.
    set->slots = 16;
    while (set->slots < 2 * (live + 1)) set->slots *= 2;
    set->names = static_cast<uint8_t*>(alloc_block(set->slots * NAME_BYTES));
    if (set->names == nullptr) return false;
    // slot_for takes a first byte of 00h as empty, so the block must be cleared before the first
    // name goes in.
    std::memset(set->names, 0, set->slots * NAME_BYTES);
    for (uint32_t i = 0; i < live; ++i) {
        const uint8_t* entry = entries + i * DIR_ENTRY_BYTES;
        if (counts_as_name(entry)) add_name(set, entry);
    }
    return true;
}

void release_name_set(NameSet* set) {
    // The size is worked out again from `slots`, which must not change after make_name_set.
    free_block(set->names, set->slots * NAME_BYTES);
    set->names = nullptr;
}

// The E5h name the entry had before stays in the set beside the new one.
void add_entry_name(NameSet* set, const uint8_t* entries, uint16_t index) {
    const uint8_t* entry = entries + static_cast<uint32_t>(index) * DIR_ENTRY_BYTES;
    if (counts_as_name(entry)) add_name(set, entry);
}

int name_in_use(const NameSet& set, const uint8_t* entries, uint16_t index, uint8_t candidate) {
    uint8_t form[11];
    restored_name_form(entries, index, candidate, form);
    if (form[0] == 0) return 0;
    return slot_for(set, form)[0] != 0 ? 1 : 0;
}

uint8_t automatic_first_char(const NameSet& set, const uint8_t* entries, uint16_t index) {
    // With AOO.TXT and BOO.TXT in the set, an erased ?OO.TXT gets 'C'.
    for (uint8_t c = 'A'; c <= 'Z'; ++c)
        if (!name_in_use(set, entries, index, c)) return c;
    for (uint8_t c = '0'; c <= '9'; ++c)
        if (!name_in_use(set, entries, index, c)) return c;
    return 0;
}
