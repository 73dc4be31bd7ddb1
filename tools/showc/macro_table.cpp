/*
 * Writes and reads the macro slot table in two passes over the caller's span: first the six-word
 * headers of the slots, then their variable-sized parts. The presence words in the headers tell
 * the second pass which parts to expect, so the writer and the reader must keep the same order in
 * both passes. The number of slots is not stored; the span's size sets it.
 */
#include "macro_table.h"

#include <vector>

void put_macro_table(Bytes* out, std::span<const MacroModel> slots) {
    for (const MacroModel& m : slots) {
        put_word(out, m.state);
        put_word(out, m.length);
        put_word(out, m.position);
        put_word(out, m.description ? 1 : 0);
        put_word(out, m.steps ? 1 : 0);
        put_word(out, m.last_cell);
    }
    for (const MacroModel& m : slots) {
        if (m.description) out->insert(out->end(), m.description->begin(), m.description->end());
        if (m.steps) put_chain(out, *m.steps);
    }
}

bool read_macro_table(FileReader* in, std::span<MacroModel> slots, std::string (*slot_name)(int)) {
    // The presence words are kept until the second pass, because the parts start after the last
    // slot's header. A nonzero word counts as present and is written back as 1.
    std::vector<bool> has_description(slots.size()), has_steps(slots.size());
    for (size_t i = 0; i < slots.size(); ++i) {
        MacroModel& m = slots[i];
        in->where = slot_name(static_cast<int>(i));
        uint16_t description, steps;
        if (!in->word(&m.state) || !in->word(&m.length) || !in->word(&m.position) || !in->word(&description) ||
            !in->word(&steps) || !in->word(&m.last_cell))
            return false;
        has_description[i] = description != 0;
        has_steps[i] = steps != 0;
    }
    for (size_t i = 0; i < slots.size(); ++i) {
        MacroModel& m = slots[i];
        in->where = slot_name(static_cast<int>(i));
        if (has_description[i]) {
            m.description.emplace();
            if (!in->array(&*m.description)) return false;
        }
        if (has_steps[i]) {
            Bytes chain;
            if (!in->chain(&chain)) return false;
            m.steps = chain;
        }
    }
    return true;
}
