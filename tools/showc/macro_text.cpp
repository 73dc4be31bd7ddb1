// The text form of a macro file: `macro A` ... `macro Z` blocks.
#include <cstring>
#include <sstream>
#include <utility>
#include <vector>

#include "macro_file.h"
#include "text_codec.h"

namespace {

// Carries the state that lasts from one line to the next: the open slot, and the steps gathered
// for each slot. `file` and `error` must be set before the first call of line(), and finish() must
// run after the last one, because only then do the gathered steps reach the model.
struct MacroParser {
    MacroFileModel* file = nullptr;
    TextError* error = nullptr;
    std::string why;  // what a piece of the text form said was wrong
    int line_number = 0;
    // -1 until the first `macro` line; until then only whole-file statements are accepted.
    int slot = -1;
    std::vector<std::pair<uint8_t, uint8_t>> steps[MACRO_FILE_SLOTS];
    // Kept apart from the step list because a bare `steps` line is valid: it gives a chain with no
    // steps in it.
    bool steps_given[MACRO_FILE_SLOTS] = {};
    // Lets an explicit `length` win over the step count, whether it comes before or after `steps`.
    bool length_given[MACRO_FILE_SLOTS] = {};

    bool fail(const std::string& reason) {
        error->line = line_number > 0 ? line_number : 1;
        error->message = reason;
        return false;
    }

    // Callers pass 255 or 65535 as `max`, so their casts to 8 or 16 bits lose nothing.
    bool number(const std::string& w, long max, long* out) {
        if (parse_number(w, 0, max, out)) return true;
        return fail("expected a number from 0 to " + std::to_string(max) + ": " + w);
    }

    bool hex_words(const std::vector<std::string>& w, Bytes* out) {
        std::string squeezed;
        // Starts after the keyword and joins the rest, so bytes may be spread over several words.
        for (size_t i = 1; i < w.size(); ++i) squeezed += w[i];
        if (!parse_hex(squeezed, out)) return fail("expected hexadecimal bytes");
        return true;
    }

    bool step(const std::string& w) {
        uint8_t type, value;
        size_t colon = w.find(':');
        // A leading quote sends the word to key_event even if it has a colon in it. Otherwise a
        // colon means numbers: 27:1 is type 27, value 1.
        if (w[0] != '\'' && w[0] != '"' && colon != std::string::npos) {
            long t, v;
            if (!number(w.substr(0, colon), 255, &t) || !number(w.substr(colon + 1), 255, &v)) return false;
            type = static_cast<uint8_t>(t);
            value = static_cast<uint8_t>(v);
        } else if (!key_event(w, &type, &value)) {
            return fail("unknown key: " + w);
        }
        steps[slot].push_back({type, value});
        return true;
    }

    bool whole_file_line(const std::vector<std::string>& w) {
        if (w[0] == "signature") {
            std::vector<uint8_t> b;
            if (w.size() != 2) return fail("signature takes a quoted text of 6 characters");
            if (!unquote(w[1], &b, &why)) return fail(why);
            // The size is that of the decoded bytes, not of the quoted word, and the copy below
            // needs exactly 6.
            if (b.size() != 6) return fail("signature takes a quoted text of 6 characters");
            std::memcpy(file->signature.data(), b.data(), 6);
            return true;
        }
        if (w[0] == "trailing") return hex_words(w, &file->trailing);
        return fail("unknown statement: " + w[0]);
    }

    // Needs an open slot, which line() checks before calling.
    bool slot_line(const std::vector<std::string>& w) {
        MacroModel& m = file->macros[slot];
        const std::string& k = w[0];
        long n;
        if (k == "state" || k == "length" || k == "position" || k == "last-cell") {
            if (w.size() != 2) return fail(k + " takes one number");
            if (!number(w[1], 65535, &n)) return false;
            uint16_t v = static_cast<uint16_t>(n);
            if (k == "state") m.state = v;
            if (k == "length") m.length = v, length_given[slot] = true;
            if (k == "position") m.position = v;
            if (k == "last-cell") m.last_cell = v;
        } else if (k == "description") {
            Bytes b;
            if (!hex_words(w, &b)) return false;
            if (b.size() != 16) return fail("expected 16 bytes");
            m.description.emplace();
            std::memcpy(m.description->data(), b.data(), 16);
        } else if (k == "steps") {
            // Further `steps` lines in the same slot add to the list instead of replacing it.
            steps_given[slot] = true;
            for (size_t i = 1; i < w.size(); ++i)
                if (!step(w[i])) return false;
        } else if (k == "step-cells") {
            // The cells are filled up with zeros to whole groups of 14, at least one, so 15 bytes
            // become 28. If the slot also has a `steps` line, finish() overwrites them.
            Bytes b;
            if (!hex_words(w, &b)) return false;
            while (b.empty() || b.size() % 14) b.push_back(0);
            m.steps = b;
        } else {
            // Whole-file statements are accepted inside a block too; print_macro_text writes
            // `trailing` after the last block and relies on this.
            return whole_file_line(w);
        }
        return true;
    }

    bool line(const std::string& raw) {
        std::string text = raw;
        // std::getline removes only the newline, so a text with CRLF line ends leaves a carriage
        // return here.
        if (!text.empty() && text.back() == '\r') text.pop_back();
        size_t start = text.find_first_not_of(" \t");
        if (start == std::string::npos || text[start] == '#') return true;
        std::vector<std::string> w;
        if (!split_words(text, &w, &why)) return fail(why);
        if (w[0] == "macro") {
            if (w.size() != 2 || w[1].size() != 1 || w[1][0] < 'A' || w[1][0] > 'Z')
                return fail("macro takes a slot letter from A to Z");
            // Naming a slot again reopens it, and its earlier values stay until a line replaces
            // them.
            slot = w[1][0] - 'A';
            return true;
        }
        if (slot < 0) return whole_file_line(w);
        return slot_line(w);
    }

    // Packs each slot's steps as type and value pairs and pads them to whole groups. Eight steps
    // give length 8 unless one was stated, and 16 bytes padded to 28.
    void finish() {
        for (int i = 0; i < MACRO_FILE_SLOTS; ++i) {
            if (!steps_given[i]) continue;
            MacroModel& m = file->macros[i];
            if (!length_given[i]) m.length = static_cast<uint16_t>(steps[i].size());
            Bytes b;
            for (auto& st : steps[i]) b.insert(b.end(), {st.first, st.second});
            while (b.empty() || b.size() % 14) b.push_back(0);
            m.steps = b;
        }
    }
};

// The recorded steps by name, or "" when the chain holds more than them.
std::string steps_by_name(const MacroModel& m) {
    // The caller must have checked that `steps` is present.
    const Bytes& cells = *m.steps;
    // A group of 14 bytes holds seven steps, so length 8 needs (8 + 6) / 7 = 2 groups. Length 0
    // still needs one, as finish() makes one for a bare `steps` line.
    size_t wanted = m.length == 0 ? 1u : (m.length + 6u) / 7u;
    if (cells.size() / 14 != wanted) return "";
    // A non-zero byte after the last step would be lost in the named form, so the caller has to
    // print raw cells.
    for (size_t k = m.length * 2u; k < cells.size(); ++k)
        if (cells[k]) return "";
    std::string s = "steps";
    for (size_t k = 0; k < m.length; ++k) {
        uint8_t type = cells[2 * k], value = cells[2 * k + 1];
        uint8_t t2, v2;
        std::string name = key_event_name(type, value);
        // A name is used only if key_event turns it back into the same pair; otherwise the numeric
        // form keeps the step exact.
        if (name.empty() || !key_event(name, &t2, &v2) || t2 != type || v2 != value)
            name = std::to_string(type) + ":" + std::to_string(value);
        s += " " + name;
    }
    return s + "\n";
}

std::string hex_line(const char* keyword, const uint8_t* bytes, size_t count) {
    return std::string(keyword) + " " + hex_text(bytes, count) + "\n";
}

}  // namespace

bool parse_macro_text(const std::string& text, MacroFileModel* file, TextError* error) {
    *file = MacroFileModel{};
    MacroParser p;
    p.file = file;
    p.error = error;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        ++p.line_number;
        // A failure leaves the model partly filled, without the gathered steps.
        if (!p.line(line)) return false;
    }
    p.finish();
    return true;
}

std::string print_macro_text(const MacroFileModel& file) {
    std::string s;
    // The default signature is left out, as a new MacroFileModel already has it.
    if (std::memcmp(file.signature.data(), "Type M", 6) != 0) {
        std::vector<uint8_t> sig(file.signature.begin(), file.signature.end());
        s += "signature \"";
        for (uint8_t b : sig) {
            // Other bytes are written as two hex digits in braces, so 0Ah becomes {0A}. The brace
            // itself is included because it opens such an escape.
            if (b >= 0x20 && b < 0x7F && b != '"' && b != '\'' && b != '{') {
                s += char(b);
            } else {
                static const char HEX[] = "0123456789ABCDEF";
                s += std::string("{") + HEX[b >> 4] + HEX[b & 15] + "}";
            }
        }
        s += "\"\n";
    }
    for (int i = 0; i < MACRO_FILE_SLOTS; ++i) {
        const MacroModel& m = file.macros[i];
        // One field that differs is enough to print the slot, even if it has nothing but a
        // description.
        if (m.state == 36 && m.length == 0 && m.position == 0 && m.last_cell == 0 && !m.description && !m.steps)
            continue;
        s += std::string("\nmacro ") + char('A' + i) + "\n";
        if (m.state != 36) s += "state " + std::to_string(m.state) + "\n";
        if (m.position) s += "position " + std::to_string(m.position) + "\n";
        if (m.last_cell) s += "last-cell " + std::to_string(m.last_cell) + "\n";
        if (m.description) s += hex_line("description", m.description->data(), 16);
        std::string named = m.steps ? steps_by_name(m) : "";
        if (!named.empty()) {
            s += named;
        } else {
            // Raw cells don't tell the length: 28 bytes fit anything from 8 to 14 steps. The named
            // form needs no such line, since the parser counts its steps.
            if (m.length) s += "length " + std::to_string(m.length) + "\n";
            if (m.steps) s += hex_line("step-cells", m.steps->data(), m.steps->size());
        }
    }
    if (!file.trailing.empty()) s += "\n" + hex_line("trailing", file.trailing.data(), file.trailing.size());
    return s;
}
