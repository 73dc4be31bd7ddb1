// The lines of one macro block, read and written.
#include "macro_lines.h"

#include <cstring>

#include "text_codec.h"

namespace {

bool number(const std::string& w, long max, long* out, std::string* why) {
    if (parse_number(w, 0, max, out)) return true;
    *why = "expected a number from 0 to " + std::to_string(max) + ": " + w;
    return false;
}

// The words after the keyword are joined before parsing, so blanks may fall anywhere, even between
// the two digits of a byte: "0 1 02" is read as 0102.
bool hex_words(const std::vector<std::string>& w, Bytes* out, std::string* why) {
    std::string squeezed;
    for (size_t i = 1; i < w.size(); ++i)
        for (char c : w[i])
            if (c != ' ') squeezed += c;
    if (parse_hex(squeezed, out)) return true;
    *why = "expected hexadecimal bytes";
    return false;
}

// A step: a quoted character, a key name, or TYPE:VALUE.
bool step(const std::string& w, MacroDraft* draft, std::string* why) {
    uint8_t type, value;
    size_t colon = w.find(':');
    // The quote test comes first so that a quoted colon is taken as a character and not split as
    // TYPE:VALUE.
    if (w[0] != '\'' && w[0] != '"' && colon != std::string::npos) {
        long t, v;
        if (!number(w.substr(0, colon), 255, &t, why) || !number(w.substr(colon + 1), 255, &v, why)) return false;
        type = static_cast<uint8_t>(t);
        value = static_cast<uint8_t>(v);
    } else if (!key_event(w, &type, &value)) {
        *why = "unknown key: " + w;
        return false;
    }
    draft->steps.push_back({type, value});
    return true;
}

// Whole cells of 14 bytes, one at the least.
void pad_to_cells(Bytes* b) {
    while (b->empty() || b->size() % 14) b->push_back(0);
}

// The recorded steps by name, or "" when the chain holds more than them.
std::string steps_by_name(const MacroModel& m) {
    const Bytes& cells = *m.steps;
    // A cell holds seven two-byte events, so the count is rounded up: 8 steps need (8 + 6) / 7 = 2
    // cells, and 0 steps still need one.
    size_t wanted = m.length == 0 ? 1u : (m.length + 6u) / 7u;
    if (cells.size() / 14 != wanted) return "";
    // A nonzero byte past the recorded steps would be lost, since finish_macro pads with zeros, so
    // such a chain is left to step-cells.
    for (size_t k = m.length * 2u; k < cells.size(); ++k)
        if (cells[k]) return "";
    std::string s = "steps";
    for (size_t k = 0; k < m.length; ++k) {
        uint8_t type = cells[2 * k], value = cells[2 * k + 1];
        uint8_t t2, v2;
        std::string name = key_event_name(type, value);
        // The name is kept only if key_event turns it back into the same pair; otherwise the
        // numeric form, which step() reads without a name lookup, is written.
        if (name.empty() || !key_event(name, &t2, &v2) || t2 != type || v2 != value)
            name = std::to_string(type) + ":" + std::to_string(value);
        s += " " + name;
    }
    return s + "\n";
}

std::string hex_line(const char* keyword, const Bytes& bytes) {
    return std::string(keyword) + " " + hex_text(bytes.data(), bytes.size()) + "\n";
}

}  // namespace

bool read_macro_line(const std::vector<std::string>& w, MacroModel* m, MacroDraft* draft, const char* count_error,
                     std::string* why) {
    // Callers tell success from an error by whether this is empty, so text left from an earlier
    // line must go.
    why->clear();
    const std::string& k = w[0];
    if (k == "state" || k == "length" || k == "position" || k == "last-cell") {
        long n;
        if (w.size() != 2) {
            *why = k + count_error;
            return true;
        }
        if (!number(w[1], 65535, &n, why)) return true;
        uint16_t v = static_cast<uint16_t>(n);
        if (k == "state") m->state = v;
        // Noted so that finish_macro keeps this length even when it differs from the number of
        // steps.
        if (k == "length") m->length = v, draft->length_given = true;
        if (k == "position") m->position = v;
        if (k == "last-cell") m->last_cell = v;
    } else if (k == "description") {
        Bytes b;
        if (!hex_words(w, &b, why)) return true;
        if (b.size() != 16) {
            *why = "expected 16 bytes";
            return true;
        }
        m->description.emplace();
        std::memcpy(m->description->data(), b.data(), 16);
    } else if (k == "steps") {
        // Several steps lines in a block add to one list; a bare `steps` still counts as given and
        // yields one zero cell.
        draft->steps_given = true;
        for (size_t i = 1; i < w.size(); ++i)
            if (!step(w[i], draft, why)) return true;
    } else if (k == "step-cells") {
        Bytes b;
        if (!hex_words(w, &b, why)) return true;
        pad_to_cells(&b);
        m->steps = b;
    } else {
        return false;
    }
    return true;
}

// Steps win over a step-cells line, whichever came first, because the chain is replaced here after
// the lines have been read.
void finish_macro(const MacroDraft& draft, MacroModel* m) {
    if (!draft.steps_given) return;
    if (!draft.length_given) m->length = static_cast<uint16_t>(draft.steps.size());
    Bytes b;
    for (const auto& st : draft.steps) b.insert(b.end(), {st.first, st.second});
    pad_to_cells(&b);
    m->steps = b;
}

bool macro_is_default(const MacroModel& m) {
    // The 36 must stay equal to MacroModel's default state, here and in macro_lines: a state left
    // unwritten comes back from that default.
    return m.state == 36 && m.length == 0 && m.position == 0 && m.last_cell == 0 && !m.description && !m.steps;
}

std::string macro_lines(const MacroModel& m) {
    std::string s;
    if (m.state != 36) s += "state " + std::to_string(m.state) + "\n";
    if (m.position) s += "position " + std::to_string(m.position) + "\n";
    if (m.last_cell) s += "last-cell " + std::to_string(m.last_cell) + "\n";
    if (m.description) s += hex_line("description", Bytes(m.description->begin(), m.description->end()));
    std::string named = m.steps ? steps_by_name(m) : "";
    // A steps line implies the length, so no length line goes with it. An empty result means the
    // chain cannot be given by name and needs the raw form below.
    if (!named.empty()) return s + named;
    if (m.length) s += "length " + std::to_string(m.length) + "\n";
    if (m.steps) s += hex_line("step-cells", *m.steps);
    return s;
}
