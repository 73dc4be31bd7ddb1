// Keys by name and scripts of keys by tick.
#include "pc/key_script.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "pc/terminal_keys.h"
#include "platform/cp437.h"

namespace {

// A line of a script holds at most this many characters.
constexpr size_t LINE_LIMIT = 510;

// The high byte of a key is its scan code and the low byte its character, which is 0 for keys such
// as Up that have none.
struct NamedKey {
    const char* name;
    BiosKey key;
};

// clang-format off
const NamedKey NAMED_KEYS[] = {
    {"Space", 0x3920},      {"Enter", 0x1C0D},      {"Esc", 0x011B},       {"Backspace", 0x0E08},
    {"Ctrl-Backspace", 0x0E7F}, {"Tab", 0x0F09},    {"Shift-Tab", 0x0F00}, {"Up", 0x4800},
    {"Down", 0x5000},       {"Left", 0x4B00},       {"Right", 0x4D00},     {"Home", 0x4700},
    {"End", 0x4F00},        {"PgUp", 0x4900},       {"PgDn", 0x5100},      {"Ins", 0x5200},
    {"Del", 0x5300},        {"Ctrl-Left", 0x7300},  {"Ctrl-Right", 0x7400}, {"Ctrl-End", 0x7500},
    {"Ctrl-PgDn", 0x7600},  {"Ctrl-Home", 0x7700},  {"Ctrl-PgUp", 0x8400},
};
// clang-format on

// The BIOS scan codes of the letters A-Z (the Alt-letter keys).
const uint8_t LETTER_SCAN[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                 0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// Compares without regard to case, for ASCII letters only; other bytes must match exactly. The
// length test comes first so that the loop stays inside both strings.
bool same_name(const std::string& a, const char* b) {
    if (a.size() != std::strlen(b)) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Tries the forms in turn: one ASCII character, Break, a hex code, the table, function keys,
// modifiers, then UTF-8. It never sets `tick`, and `is_break` is cleared even when the name is
// refused.
bool parse_key_named(const std::string& name, ScriptKey* out) {
    out->is_break = false;
    if (name.size() == 1) {
        auto c = static_cast<uint8_t>(name[0]);
        // Space and the control characters are refused here; they are written by name or as a hex
        // code.
        if (c < 0x21 || c > 0x7E) return false;
        BiosKey k = bios_key_of_byte(c);
        // A character for which the lookup gives 0 becomes a key with scan code 0.
        out->key = k != 0 ? k : c;
        return true;
    }
    if (same_name(name, "Break")) {
        out->is_break = true;
        out->key = 0;
        return true;
    }
    // Exactly four digits are needed: "0x3920" is the same key as Space, while "0x39" fails every
    // later form too.
    if (name.size() == 6 && name[0] == '0' && (name[1] == 'x' || name[1] == 'X')) {
        unsigned v = 0;
        for (size_t i = 2; i < 6; ++i) {
            int d = hex_value(name[i]);
            if (d < 0) return false;
            v = v * 16 + static_cast<unsigned>(d);
        }
        out->key = static_cast<BiosKey>(v);
        return true;
    }
    // Searched before the modifiers are split off, so "Ctrl-Left" is found here, while "Ctrl-Up"
    // goes on to the loop below and is refused there.
    for (const NamedKey& k : NAMED_KEYS)
        if (same_name(name, k.name)) {
            out->key = k.key;
            return true;
        }
    auto prefixed = [&](const char* prefix, std::string* rest) {
        size_t n = std::strlen(prefix);
        if (name.size() <= n || !same_name(name.substr(0, n), prefix)) return false;
        *rest = name.substr(n);
        return true;
    };
    std::string rest;
    auto function_number = [&](const std::string& r) {
        if (r.size() < 2 || (r[0] != 'F' && r[0] != 'f')) return 0;
        int n = std::atoi(r.c_str() + 1);
        // The length test refuses what `atoi` lets through: "F01" and "F1x" both read as 1 but are
        // three characters long, not two.
        return (n >= 1 && n <= 10 && r.size() == (n == 10 ? 3u : 2u)) ? n : 0;
    };
    if (int n = function_number(name)) {
        // F1 gives 3B00h and F10 gives 4400h.
        out->key = static_cast<BiosKey>((0x3A + n) << 8);
        return true;
    }
    struct Modifier {
        const char* prefix;
        uint8_t function_base;  // scan code of F1 with the modifier
    };
    for (const Modifier& m : {Modifier{"Shift-", 0x54}, Modifier{"Ctrl-", 0x5E}, Modifier{"Alt-", 0x68}}) {
        if (!prefixed(m.prefix, &rest)) continue;
        if (int n = function_number(rest)) {
            // Shift-F3 is 54h + 3 - 1 = 56h, so the key is 5600h.
            out->key = static_cast<BiosKey>((m.function_base + n - 1) << 8);
            return true;
        }
        if (rest.size() != 1) return false;
        char c = rest[0];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        // The first letter of the prefix tells the modifiers apart. Ctrl-A to Ctrl-Z are bytes 1
        // to 26, looked up like typed characters.
        if (m.prefix[0] == 'C' && c >= 'A' && c <= 'Z') {
            out->key = bios_key_of_byte(static_cast<uint8_t>(c - 'A' + 1));
            return true;
        }
        if (m.prefix[0] == 'A' && c >= 'A' && c <= 'Z') {
            out->key = static_cast<BiosKey>(LETTER_SCAN[c - 'A'] << 8);
            return true;
        }
        if (m.prefix[0] == 'A' && c >= '0' && c <= '9') {
            // The digits follow their order on the keyboard, with 0 after 9: Alt-1 is 7800h, Alt-9
            // 8000h and Alt-0 8100h.
            out->key = static_cast<BiosKey>((c == '0' ? 0x81 : 0x77 + (c - '0')) << 8);
            return true;
        }
        // "Shift-A" ends here: a capital is written as the character itself.
        return false;
    }
    // A character of code page 437 beyond ASCII, written in UTF-8.
    auto b = reinterpret_cast<const uint8_t*>(name.data());
    uint32_t cp = 0;
    size_t len = 0;
    if ((b[0] & 0xE0) == 0xC0)
        cp = b[0] & 0x1F, len = 2;
    else if ((b[0] & 0xF0) == 0xE0)
        cp = b[0] & 0x0F, len = 3;
    // The name must be exactly one sequence, which also keeps the loop below inside the string.
    // Four-byte sequences leave `len` at 0 and are refused.
    if (len == 0 || name.size() != len) return false;
    for (size_t i = 1; i < len; ++i) {
        if ((b[i] & 0xC0) != 0x80) return false;
        // For é, bytes C3h A9h, this gives 3 << 6 | 29h = E9h, the code point to look up in code
        // page 437.
        cp = cp << 6 | (b[i] & 0x3F);
    }
    int byte = cp437_from_unicode(cp);
    if (byte < 0) return false;
    out->key = static_cast<BiosKey>(byte);
    return true;
}

}  // namespace

bool parse_key_name(const std::string& name, ScriptKey* out) {
    // A script line with a tick and no key arrives here with an empty name.
    if (name.empty()) return false;
    return parse_key_named(name, out);
}

// Clears `keys` first; on failure they hold the keys of the lines before the bad one. A text
// without keys succeeds and leaves them empty.
bool parse_key_script(const std::string& text, std::vector<ScriptKey>* keys, std::string* error) {
    keys->clear();
    int number = 0;
    size_t at = 0;
    while (at < text.size()) {
        // Blank lines and comments count too, so the number in an error matches the text.
        ++number;
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        if (line.size() > LINE_LIMIT) {
            *error = "line " + std::to_string(number) + " is too long";
            return false;
        }
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        line = line.substr(start);
        size_t gap = line.find_first_of(" \t");
        std::string tick = line.substr(0, gap);
        // The name is the whole rest of the line, so "5 Up x" is refused as the unknown key "Up
        // x". Trailing blanks are already gone, so a character always follows the gap.
        std::string name = gap == std::string::npos ? "" : line.substr(line.find_first_not_of(" \t", gap));
        char* stop = nullptr;
        // `strtoul` sets `errno` on overflow but never clears it, so an old value would make a
        // good tick look bad.
        errno = 0;
        unsigned long t = std::strtoul(tick.c_str(), &stop, 10);
        // `strtoul` accepts a minus sign and wraps the value, so the sign is tested by itself;
        // `*stop` catches trailing characters, as in "12a".
        if (tick.empty() || *stop != 0 || errno != 0 || t > 0x7FFFFFFFul || tick[0] == '-') {
            *error = "line " + std::to_string(number) + ": bad tick \"" + tick + "\"";
            return false;
        }
        ScriptKey key{};
        if (!parse_key_name(name, &key)) {
            *error = "line " + std::to_string(number) + ": unknown key \"" + name + "\"";
            return false;
        }
        key.tick = static_cast<uint32_t>(t);
        // Keep the order of lines among keys of one tick; a later line with
        // an earlier tick takes its place by tick.
        auto place = keys->end();
        while (place != keys->begin() && (place - 1)->tick > key.tick) --place;
        // With ticks 5 and 9 held, another 5 steps back past the 9 and goes in after the first 5.
        // The browser machine needs this order, as it stops at the first key not yet due.
        keys->insert(place, key);
    }
    return true;
}
