// Directory searches (1Ah, 4Eh, 4Fh).
//
// The search record's 21 reserved bytes hold what DOS keeps there (the
// drive, the 11-byte pattern, the attribute mask) and a key to the host's
// own state of the search: which directory, and the last name returned, so
// that find_next resumes after it however the directory changed meanwhile.
// Searches are never closed in DOS; a fixed table of them is kept, and a
// search record that is given to find_first again reuses its slot.
#include <cstring>

#include "dos/dos_internal.h"
#include "platform/dos.h"
#include "platform/little_endian.h"

namespace {

constexpr int SEARCH_SLOTS = 64;
constexpr uint8_t KEY_MAGIC_0 = 0xD5, KEY_MAGIC_1 = 0x5E;

struct Search {
    bool live = false;
    uint32_t generation = 0;
    Drive* target = nullptr;
    std::string dir;
    char pattern[11] = {};
    uint8_t mask = 0;
    std::string cursor;
    uint64_t last_use = 0;
};

struct SearchState {
    Search slots[SEARCH_SLOTS];
    uint32_t next_generation = 1;
    uint64_t use_clock = 0;
    DosFindData own_dta{};  // the DTA before a program sets one
    DosFindData* dta = nullptr;
};
SearchState state;

DosFindData* current_dta() { return state.dta ? state.dta : &state.own_dta; }

// The slot a search record's key names, or -1.
int slot_of(const DosFindData* dta) {
    const uint8_t* r = dta->reserved;
    if (r[13] != KEY_MAGIC_0 || r[14] != KEY_MAGIC_1 || r[15] >= SEARCH_SLOTS) return -1;
    const Search& s = state.slots[r[15]];
    return s.live && s.generation == get_le32(r + 16) ? r[15] : -1;
}

void write_key(DosFindData* dta, int drive, int slot) {
    const Search& s = state.slots[slot];
    uint8_t* r = dta->reserved;
    r[0] = static_cast<uint8_t>(drive + 1);
    std::memcpy(r + 1, s.pattern, 11);
    r[12] = s.mask;
    r[13] = KEY_MAGIC_0;
    r[14] = KEY_MAGIC_1;
    r[15] = static_cast<uint8_t>(slot);
    put_le32(r + 16, s.generation);
    r[20] = 0;
}

int take_slot(const DosFindData* dta) {
    int slot = slot_of(dta);
    if (slot >= 0) return slot;
    int oldest = 0;
    for (int i = 0; i < SEARCH_SLOTS; i++) {
        if (!state.slots[i].live) return i;
        if (state.slots[i].last_use < state.slots[oldest].last_use) oldest = i;
    }
    return oldest;
}

void fill(DosFindData* dta, const DriveEntry& e) {
    dta->attribute = e.attribute;
    dta->time = e.time;
    dta->date = e.date;
    dta->size = e.size;
    std::memset(dta->name, 0, sizeof dta->name);
    std::memcpy(dta->name, e.name, sizeof dta->name - 1);
}

DosError step(int slot, DosFindData* dta, uint16_t function_word) {
    Search& s = state.slots[slot];
    s.last_use = ++state.use_clock;
    DriveEntry entry{};
    DosError err = s.target->find(s.dir, s.pattern, s.mask, &s.cursor, &entry);
    if (err != DosError::ok) {
        if (err != DRIVE_CRITICAL) s.live = false;  // nothing more to find
        return dos_result(function_word, err);
    }
    fill(dta, entry);
    return DosError::ok;
}

}  // namespace

void dos_reset_searches() {
    for (Search& s : state.slots) s = Search();
    state.dta = nullptr;
    state.own_dta = DosFindData{};
}

void dos_set_dta(DosFindData* dta) {
    dos_enter();
    state.dta = dta;
}

DosError dos_find_first(const char* spec, uint8_t attributes) {
    dos_enter();
    DosFindData* dta = current_dta();
    DosPath p;
    DosError err = resolve_dos_path(spec, LastPart::Pattern, &p);
    if (err != DosError::ok) return err == DosError::file_not_found ? DosError::path_not_found : err;
    int slot = take_slot(dta);
    Search& s = state.slots[slot];
    s = Search();
    s.live = true;
    s.generation = state.next_generation++;
    s.target = p.target;
    s.dir = p.path;
    std::memcpy(s.pattern, p.pattern, 11);
    s.mask = attributes;
    write_key(dta, p.drive, slot);
    return step(slot, dta, 0x4E00);
}

DosError dos_find_next() {
    dos_enter();
    DosFindData* dta = current_dta();
    int slot = slot_of(dta);
    if (slot < 0) return DosError::no_more_files;
    return step(slot, dta, 0x4F00);
}
