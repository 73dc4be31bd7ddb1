/*
 * Converts between readable text and the bytes, numbers and key events it stands for. Bytes are
 * written as hex pairs or as code page 437 glyphs, and key events as names. Quoted text passes
 * through split_words, which keeps the quotes, and then unquote, which strips them and hands the
 * inside to parse_glyphs. The parsers return false on bad input, and those that fill a vector
 * append as they go, so it may hold a partial result after a failure. The functions share constant
 * tables but no changing state.
 */
#include "text_codec.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/cp437.h"

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Searched by name in key_event and by type and value in key_event_name, so one entry serves both
// directions.
struct KeyName {
    const char* name;
    // Space is the table's one character and so its one entry of type 0. Function keys, type 2,
    // are worked out by formula instead.
    uint8_t type;
    uint8_t value;
};

// Keys without a character: the event each gives.
// clang-format off
const KeyName KEYS[] = {
    {"Backspace", 1, 8},   {"Tab", 1, 9},          {"Enter", 1, 13},       {"Esc", 1, 27},
    {"Shift-Tab", 1, 15},  {"Home", 1, 71},        {"Up", 1, 72},          {"PgUp", 1, 73},
    {"Left", 1, 75},       {"Right", 1, 77},       {"End", 1, 79},         {"Down", 1, 80},
    {"PgDn", 1, 81},       {"Ins", 1, 82},         {"Del", 1, 83},         {"Ctrl-Left", 1, 115},
    {"Ctrl-Right", 1, 116}, {"Ctrl-End", 1, 117},  {"Ctrl-PgDn", 1, 118},  {"Ctrl-Home", 1, 119},
    {"Ctrl-PgUp", 1, 132}, {"Ctrl-Backspace", 1, 133}, {"Space", 0, 32},
};
// clang-format on

const uint8_t LETTER_SCAN[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                 0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// The caller must pass *at inside the string. On success *at moves past the character; on failure
// *at and *cp stay as they were.
bool decode_utf8(const std::string& s, size_t* at, uint32_t* cp) {
    auto b = reinterpret_cast<const uint8_t*>(s.data());
    size_t i = *at;
    uint32_t c = b[i];
    size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 0 || i + len > s.size()) return false;
    // Drops the length marker from the lead byte: the mask is 1Fh, 0Fh or 07h for two, three or
    // four bytes. C3h A9h gives 3, then 3 << 6 | 29h = E9h.
    if (len > 1) c &= 0x3F >> (len - 1);
    for (size_t k = 1; k < len; ++k) {
        if ((b[i + k] & 0xC0) != 0x80) return false;
        c = c << 6 | (b[i + k] & 0x3F);
    }
    *cp = c;
    *at = i + len;
    return true;
}

}  // namespace

bool parse_hex(const std::string& text, std::vector<uint8_t>* out) {
    // The first digit of an unfinished pair, or -1 between pairs. A blank or the end is accepted
    // only between pairs, so "4 1" and "414" both fail, while an empty text succeeds with no
    // bytes.
    int high = -1;
    for (char c : text) {
        if (c == ' ' || c == '\t') {
            if (high >= 0) return false;
            continue;
        }
        int d = hex_digit(c);
        if (d < 0) return false;
        if (high < 0) {
            high = d;
        } else {
            out->push_back(static_cast<uint8_t>(high * 16 + d));
            high = -1;
        }
    }
    return high < 0;
}

std::string hex_text(const uint8_t* bytes, size_t count) {
    static const char HEX[] = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < count; ++i) {
        if (i) s += ' ';
        s += HEX[bytes[i] >> 4];
        s += HEX[bytes[i] & 15];
    }
    return s;
}

bool parse_glyphs(const std::string& text, std::vector<uint8_t>* out, std::string* error) {
    size_t at = 0;
    while (at < text.size()) {
        if (text[at] == '{') {
            // The length tests come first so that the indexes after them stay inside the text. A
            // literal brace needs an escape too, since { has no other meaning here.
            if (at + 3 >= text.size() + 0 || text.size() < at + 4 || text[at + 3] != '}' ||
                hex_digit(text[at + 1]) < 0 || hex_digit(text[at + 2]) < 0) {
                *error = "a { must begin an escape such as {7B}";
                return false;
            }
            out->push_back(static_cast<uint8_t>(hex_digit(text[at + 1]) * 16 + hex_digit(text[at + 2])));
            at += 4;
            continue;
        }
        uint32_t cp;
        if (!decode_utf8(text, &at, &cp)) {
            *error = "the text is not UTF-8";
            return false;
        }
        if (cp >= 0x20 && cp < 0x7F) {
            out->push_back(static_cast<uint8_t>(cp));
            continue;
        }
        int byte = -1;
        // Looks the table up backwards, from glyph to byte, and the lowest match wins. Byte 0 is
        // not tried, so it can be given only as {00}.
        for (int b = 1; b < 256 && byte < 0; ++b)
            if (cp437_glyph(static_cast<uint8_t>(b)) == cp) byte = b;
        if (byte < 0) {
            char code[16];
            std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(cp));
            *error = std::string("character ") + code + " is not in code page 437";
            return false;
        }
        out->push_back(static_cast<uint8_t>(byte));
    }
    return true;
}

std::string glyph_text(const uint8_t* bytes, size_t count, bool (*escape)(uint8_t, size_t, size_t)) {
    static const char HEX[] = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < count; ++i) {
        uint8_t b = bytes[i];
        // A bare { would read back in parse_glyphs as the start of an escape, so it is escaped
        // whatever the callback says.
        if (b == '{' || escape(b, i, count)) {
            s += '{';
            s += HEX[b >> 4];
            s += HEX[b & 15];
            s += '}';
            continue;
        }
        char glyph[4];
        size_t n = cp437_utf8(b, glyph);
        s.append(glyph, n);
    }
    return s;
}

bool split_words(const std::string& line, std::vector<std::string>* words, std::string* error) {
    size_t at = 0;
    while (at < line.size()) {
        if (line[at] == ' ' || line[at] == '\t') {
            ++at;
            continue;
        }
        size_t start = at;
        while (at < line.size() && line[at] != ' ' && line[at] != '\t') {
            char q = line[at];
            if (q == '\'' || q == '"') {
                // Jumping to the matching quote keeps blanks and the other kind of quote inside
                // the word. Quotes may also open mid-word: a='x y' b gives a='x y' and b.
                size_t close = line.find(q, at + 1);
                if (close == std::string::npos) {
                    *error = std::string("a quote ") + q + " is not closed";
                    return false;
                }
                at = close + 1;
            } else {
                ++at;
            }
        }
        words->push_back(line.substr(start, at - start));
    }
    return true;
}

bool unquote(const std::string& word, std::vector<uint8_t>* out, std::string* error) {
    // The length test stops a lone quote from counting as both its own opening and closing one.
    if (word.size() < 2 || (word[0] != '"' && word[0] != '\'') || word.back() != word[0]) {
        *error = "expected a quoted text: " + word;
        return false;
    }
    return parse_glyphs(word.substr(1, word.size() - 2), out, error);
}

bool parse_number(const std::string& text, long min, long max, long* out) {
    if (text.empty()) return false;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old error would
    // otherwise reject a good number.
    errno = 0;
    long v;
    // A bare "0x" is too short for this branch; read as decimal it stops at the x and fails the
    // end test below. Leading zeros do not mean octal: "010" is 10.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        v = std::strtol(text.c_str() + 2, &end, 16);
    else
        v = std::strtol(text.c_str(), &end, 10);
    if (*end != 0 || errno != 0 || v < min || v > max) return false;
    *out = v;
    return true;
}

bool key_event(const std::string& name, uint8_t* type, uint8_t* value) {
    // Takes the middle byte as it stands, without unquote, so '{' and ''' work as key names though
    // the brace would fail as an escape.
    if (name.size() == 3 && (name[0] == '\'' || name[0] == '"') && name[2] == name[0]) {
        auto c = static_cast<uint8_t>(name[1]);
        *type = c < 32 || c == 127 ? 1 : 0;
        *value = c == 127 ? 133 : c;
        return true;
    }
    // Longer quoted names hold an escape or a glyph of several UTF-8 bytes, and must decode to
    // exactly one byte: '{1B}' gives type 1, value 27.
    if (name.size() >= 3 && name[0] == '\'' && name.back() == '\'') {
        std::vector<uint8_t> bytes;
        std::string error;
        if (!unquote(name, &bytes, &error) || bytes.size() != 1) return false;
        *type = bytes[0] < 32 ? 1 : 0;
        *value = bytes[0];
        return true;
    }
    for (const KeyName& k : KEYS)
        if (name == k.name) {
            *type = k.type;
            *value = k.value;
            return true;
        }
    // Numbers the ten keys upward from base: F1 to F10 give 59 to 68, and with a prefix 84 to 93.
    // The outputs are written only on a match, so failed tries leave them alone.
    auto function = [&](const std::string& rest, int base) {
        if (rest.size() < 2 || rest[0] != 'F') return false;
        long n;
        if (!parse_number(rest.substr(1), 1, 10, &n)) return false;
        *type = 2;
        *value = static_cast<uint8_t>(base + n - 1);
        return true;
    };
    if (function(name, 59)) return true;
    // Ctrl- and Alt- function keys arrive as the Shift- ones.
    for (const char* prefix : {"Shift-", "Ctrl-", "Alt-"})
        if (name.rfind(prefix, 0) == 0 && function(name.substr(std::strlen(prefix)), 84)) return true;
    if (name.size() == 6 && name.rfind("Ctrl-", 0) == 0 && name[5] >= 'A' && name[5] <= 'Z') {
        *type = 1;
        *value = static_cast<uint8_t>(name[5] - 'A' + 1);
        return true;
    }
    if (name.size() == 5 && name.rfind("Alt-", 0) == 0) {
        char c = name[4];
        if (c >= 'A' && c <= 'Z') {
            *type = 1;
            *value = LETTER_SCAN[c - 'A'];
            return true;
        }
        // The digit row runs 1 to 9 and then 0, so Alt-1 is 120, Alt-9 is 128 and Alt-0 follows as
        // 129.
        if (c >= '0' && c <= '9') {
            *type = 1;
            *value = static_cast<uint8_t>(c == '0' ? 129 : 119 + (c - '0'));
            return true;
        }
    }
    return false;
}

std::string key_event_name(uint8_t type, uint8_t value) {
    // Space is left out here so that the table names it.
    if (type == 0 && value > 32 && value < 127 && value != '\'') return std::string("'") + char(value) + "'";
    // Some type 1 values belong to several keys, and the order of the tests picks the name: 13 is
    // Enter, not Ctrl-M, and 16 is Ctrl-P, not Alt-Q. Moving a test changes the names given.
    for (const KeyName& k : KEYS)
        if (k.type == type && k.value == value) return k.name;
    if (type == 2 && value >= 59 && value <= 68) return "F" + std::to_string(value - 58);
    if (type == 2 && value >= 84 && value <= 93) return "Shift-F" + std::to_string(value - 83);
    if (type == 1 && value >= 1 && value <= 26) return std::string("Ctrl-") + char('A' + value - 1);
    if (type == 1) {
        for (int i = 0; i < 26; ++i)
            if (LETTER_SCAN[i] == value) return std::string("Alt-") + char('A' + i);
        if (value >= 120 && value <= 128) return "Alt-" + std::to_string(value - 119);
        if (value == 129) return "Alt-0";
    }
    return "";
}
