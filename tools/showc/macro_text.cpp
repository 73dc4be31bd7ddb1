// The text form of a macro file: `macro A` ... `macro Z` blocks.
#include <cstring>
#include <vector>

#include "macro_file.h"
#include "macro_lines.h"
#include "text_codec.h"

namespace {

// Collects the text line by line: line() picks the slot, slot_line() and whole_file_line() read
// the statements, and finish() turns the gathered steps into chains. A failure fills `error` and
// returns false up the call chain.
struct MacroParser {
    MacroFileModel* file = nullptr;
    TextError* error = nullptr;
    std::string why;  // what a piece of the text form said was wrong
    int line_number = 0;
    int slot = -1;
    // One draft per slot, so a slot's block may be opened again and its steps go on from where
    // they stopped.
    MacroDraft drafts[MACRO_FILE_SLOTS];

    bool fail(const std::string& reason) {
        error->line = line_number > 0 ? line_number : 1;
        error->message = reason;
        return false;
    }

    bool whole_file_line(const std::vector<std::string>& w) {
        if (w[0] == "signature") {
            std::vector<uint8_t> b;
            if (w.size() != 2) return fail("signature takes a quoted text of 6 characters");
            if (!unquote(w[1], &b, &why)) return fail(why);
            if (b.size() != 6) return fail("signature takes a quoted text of 6 characters");
            std::memcpy(file->signature.data(), b.data(), 6);
            return true;
        }
        if (w[0] == "trailing") {
            std::string squeezed;
            for (size_t i = 1; i < w.size(); ++i) squeezed += w[i];
            if (!parse_hex(squeezed, &file->trailing)) return fail("expected hexadecimal bytes");
            return true;
        }
        return fail("unknown statement: " + w[0]);
    }

    // Statements that are no macro lines fall through to the whole-file ones, so `trailing` may
    // follow the last block, which is where print_macro_text puts it.
    bool slot_line(const std::vector<std::string>& w) {
        if (!read_macro_line(w, &file->macros[slot], &drafts[slot], " takes one number", &why))
            return whole_file_line(w);
        return why.empty() || fail(why);
    }

    bool line(const std::string& raw) {
        std::string text = raw;
        if (!text.empty() && text.back() == '\r') text.pop_back();
        size_t start = text.find_first_not_of(" \t");
        if (start == std::string::npos || text[start] == '#') return true;
        std::vector<std::string> w;
        if (!split_words(text, &w, &why)) return fail(why);
        if (w[0] == "macro") {
            if (w.size() != 2 || w[1].size() != 1 || w[1][0] < 'A' || w[1][0] > 'Z')
                return fail("macro takes a slot letter from A to Z");
            slot = w[1][0] - 'A';
            return true;
        }
        // No slot is chosen before the first heading, and -1 must not reach the array index in
        // slot_line.
        if (slot < 0) return whole_file_line(w);
        return slot_line(w);
    }

    void finish() {
        for (int i = 0; i < MACRO_FILE_SLOTS; ++i) finish_macro(drafts[i], &file->macros[i]);
    }
};

std::string hex_line(const char* keyword, const uint8_t* bytes, size_t count) {
    return std::string(keyword) + " " + hex_text(bytes, count) + "\n";
}

}  // namespace

bool parse_macro_text(const std::string& text, MacroFileModel* file, TextError* error) {
    *file = MacroFileModel{};
    MacroParser p;
    p.file = file;
    p.error = error;
    if (!parse_lines(text, p)) return false;
    // Steps become chains after the last line, when it is known whether a length was given
    // anywhere in the slot's blocks.
    p.finish();
    return true;
}

std::string print_macro_text(const MacroFileModel& file) {
    std::string s;
    if (std::memcmp(file.signature.data(), "Type M", 6) != 0) {
        std::vector<uint8_t> sig(file.signature.begin(), file.signature.end());
        s += "signature \"";
        for (uint8_t b : sig) {
            // Quotes and the opening brace have a meaning inside the quoted text, so they are
            // written as hex like the unprintable bytes: 0Ah becomes {0A}.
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
        // A skipped slot comes back from the defaults that parse_macro_text starts with.
        if (macro_is_default(file.macros[i])) continue;
        s += std::string("\nmacro ") + char('A' + i) + "\n" + macro_lines(file.macros[i]);
    }
    if (!file.trailing.empty()) s += "\n" + hex_line("trailing", file.trailing.data(), file.trailing.size());
    return s;
}
