// The bytes of a macro file.
#include <cstring>

#include "tools/showc/macro_file.h"

namespace {

void put_word(Bytes* out, uint16_t v) {
    out->push_back(static_cast<uint8_t>(v));
    out->push_back(static_cast<uint8_t>(v >> 8));
}

// A chain: 14 data bytes and a continuation byte per group (FFh, 00h last).
void put_chain(Bytes* out, const Bytes& data) {
    size_t groups = data.empty() ? 1 : (data.size() + 13) / 14;
    for (size_t g = 0; g < groups; ++g) {
        for (size_t i = 0; i < 14; ++i) {
            size_t at = g * 14 + i;
            out->push_back(at < data.size() ? data[at] : 0);
        }
        out->push_back(g + 1 < groups ? 0xFF : 0x00);
    }
}

struct Reader {
    const Bytes& bytes;
    size_t at;
    std::string* error;
    std::string where;

    bool fail(const std::string& why) {
        *error = "offset " + std::to_string(at) + ", " + where + ": " + why;
        return false;
    }
    bool take(uint8_t* out, size_t n) {
        if (bytes.size() - at < n) return fail("the file ends here");
        if (n) std::memcpy(out, bytes.data() + at, n);
        at += n;
        return true;
    }
    bool word(uint16_t* out) {
        uint8_t b[2];
        if (!take(b, 2)) return false;
        *out = static_cast<uint16_t>(b[0] | b[1] << 8);
        return true;
    }
    bool chain(Bytes* out) {
        out->clear();
        for (;;) {
            uint8_t group[15];
            if (!take(group, 15)) return false;
            out->insert(out->end(), group, group + 14);
            if (group[14] == 0) return true;
        }
    }
};

std::string slot_name(int i) { return std::string("macro ") + char('A' + i); }

}  // namespace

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
    Reader in{bytes, 0, error, "the signature"};
    if (!in.take(file->signature.data(), 6)) return false;
    bool has_description[MACRO_FILE_SLOTS], has_steps[MACRO_FILE_SLOTS];
    for (int i = 0; i < MACRO_FILE_SLOTS; ++i) {
        MacroModel& m = file->macros[i];
        in.where = slot_name(i);
        uint16_t description, steps;
        if (!in.word(&m.state) || !in.word(&m.length) || !in.word(&m.position) || !in.word(&description) ||
            !in.word(&steps) || !in.word(&m.last_cell))
            return false;
        has_description[i] = description != 0;
        has_steps[i] = steps != 0;
    }
    for (int i = 0; i < MACRO_FILE_SLOTS; ++i) {
        MacroModel& m = file->macros[i];
        in.where = slot_name(i);
        if (has_description[i]) {
            m.description.emplace();
            if (!in.take(m.description->data(), 16)) return false;
        }
        if (has_steps[i]) {
            Bytes chain;
            if (!in.chain(&chain)) return false;
            m.steps = chain;
        }
    }
    file->trailing.assign(bytes.begin() + static_cast<long>(in.at), bytes.end());
    return true;
}
