// The bytes of a macro file.
#include <cstring>

#include "macro_file.h"
#include "file_bytes.h"

namespace {

// Slot 2 gives "macro C", used in error messages.
std::string slot_name(int i) { return std::string("macro ") + char('A' + i); }

}  // namespace

// All the fixed-size slot images go out before the first description or chain, because the reader
// needs every slot's presence words first. With 6 signature bytes and 26 images of 12 bytes, the
// variable parts start at offset 318.
Bytes write_macro_file(const MacroFileModel& file) {
    Bytes out(file.signature.begin(), file.signature.end());
    for (const MacroModel& m : file.macros) {
        put_word(&out, m.state);
        put_word(&out, m.length);
        put_word(&out, m.position);
        put_word(&out, m.description ? 1 : 0);
        put_word(&out, m.steps ? 1 : 0);
        put_word(&out, m.last_cell);
    }
    for (const MacroModel& m : file.macros) {
        if (m.description) out.insert(out.end(), m.description->begin(), m.description->end());
        if (m.steps) put_chain(&out, *m.steps);
    }
    out.insert(out.end(), file.trailing.begin(), file.trailing.end());
    return out;
}

bool read_macro_file(const Bytes& bytes, MacroFileModel* file, std::string* error) {
    *file = MacroFileModel{};
    FileReader in{bytes, 0, error, "the signature"};
    if (!in.bytes(file->signature.data(), 6)) return false;
    // The presence words are kept aside here, since the parts they announce only come after the
    // last slot image.
    bool has_description[MACRO_FILE_SLOTS], has_steps[MACRO_FILE_SLOTS];
    for (int i = 0; i < MACRO_FILE_SLOTS; ++i) {
        MacroModel& m = file->macros[i];
        in.where = slot_name(i);
        uint16_t description, steps;
        if (!in.word(&m.state) || !in.word(&m.length) || !in.word(&m.position) || !in.word(&description) ||
            !in.word(&steps) || !in.word(&m.last_cell))
            return false;
        // Any non-zero word counts as present, and write_macro_file puts it back as 1.
        has_description[i] = description != 0;
        has_steps[i] = steps != 0;
    }
    for (int i = 0; i < MACRO_FILE_SLOTS; ++i) {
        MacroModel& m = file->macros[i];
        in.where = slot_name(i);
        if (has_description[i]) {
            m.description.emplace();
            if (!in.bytes(m.description->data(), 16)) return false;
        }
        if (has_steps[i]) {
            Bytes chain;
            if (!in.chain(&chain)) return false;
            m.steps = chain;
        }
    }
    // A successful read never moves `at` past the end, so this range is valid and may be empty.
    file->trailing.assign(bytes.begin() + static_cast<long>(in.at), bytes.end());
    return true;
}
