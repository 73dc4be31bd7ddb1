// The page's keyboard events as the PC's keys.
#include "pc/browser_keys.h"

#include <cstring>

#include "platform/cp437.h"

namespace {

struct KeyName {
    const char* dom;  // the event's `key`
    const char* pc;   // the key's name in key_script.h
};

const KeyName NAMED[] = {
    {"Enter", "Enter"},
    {"Escape", "Esc"},
    {"Backspace", "Backspace"},
    {"Tab", "Tab"},
    {"ArrowUp", "Up"},
    {"ArrowDown", "Down"},
    {"ArrowLeft", "Left"},
    {"ArrowRight", "Right"},
    {"Home", "Home"},
    {"End", "End"},
    {"PageUp", "PgUp"},
    {"PageDown", "PgDn"},
    {"Insert", "Ins"},
    {"Delete", "Del"},
    {"F1", "F1"},
    {"F2", "F2"},
    {"F3", "F3"},
    {"F4", "F4"},
    {"F5", "F5"},
    {"F6", "F6"},
    {"F7", "F7"},
    {"F8", "F8"},
    {"F9", "F9"},
    {"F10", "F10"},
};

// The one Unicode character of a UTF-8 text, or -1.
long single_character(const std::string& text) {
    auto b = reinterpret_cast<const uint8_t*>(text.data());
    size_t n = text.size();
    if (n == 1 && b[0] < 0x80) return b[0];
    size_t len = (b[0] & 0xE0) == 0xC0 ? 2 : (b[0] & 0xF0) == 0xE0 ? 3 : (b[0] & 0xF8) == 0xF0 ? 4 : 0;
    if (n == 0 || len != n) return -1;
    long cp = b[0] & (0x7F >> len);
    for (size_t i = 1; i < len; i++) {
        if ((b[i] & 0xC0) != 0x80) return -1;
        cp = cp << 6 | (b[i] & 0x3F);
    }
    return cp;
}

// "KeyA" -> 'A', "Digit1" -> '1', else 0.
char letter_or_digit_of(const std::string& code) {
    if (code.size() == 4 && code.compare(0, 3, "Key") == 0 && code[3] >= 'A' && code[3] <= 'Z') return code[3];
    if (code.size() == 6 && code.compare(0, 5, "Digit") == 0 && code[5] >= '0' && code[5] <= '9') return code[5];
    return 0;
}

bool named(const std::string& name, ScriptKey* out) { return parse_key_name(name, out); }

}  // namespace

bool browser_key_of(const BrowserInput& input, ScriptKey* out) {
    *out = ScriptKey{0, false, 0};
    if (input.kind == BrowserInput::Kind::named_key) return named(input.key, out);
    unsigned m = input.modifiers;
    if (m & BROWSER_META) return false;
    bool shift = m & BROWSER_SHIFT, ctrl = m & BROWSER_CTRL, alt = m & BROWSER_ALT;
    if (input.code == "Pause" || input.key == "Cancel") {
        out->is_break = ctrl || input.key == "Cancel";
        return out->is_break;
    }
    for (const KeyName& k : NAMED) {
        if (input.key != k.dom) continue;
        // The plain key for a Shift form DOS lacks (Shift-Home is Home); no
        // key for a Ctrl or Alt form it lacks.
        std::string pc = k.pc;
        if (alt && !ctrl) return named("Alt-" + pc, out);
        if (ctrl && !alt) return named("Ctrl-" + pc, out);
        if (ctrl || alt) return false;
        return (shift && named("Shift-" + pc, out)) || named(pc, out);
    }
    long cp = single_character(input.key);
    char physical = letter_or_digit_of(input.code);
    // Alt alone with a letter or digit: the Alt key of the physical key
    // (Ctrl-Alt, AltGr on many layouts, gives the character it shows).
    if (alt && !ctrl) {
        if (!physical) return false;
        return named(std::string("Alt-") + physical, out);
    }
    if (cp < 0) return false;
    if (ctrl && !alt) {
        // Ctrl with a letter: its control character (Ctrl-C, a Ctrl-Break
        // for the player, the machine decides).
        char letter = physical >= 'A' && physical <= 'Z' ? physical : 0;
        if (!letter && cp >= 'a' && cp <= 'z') letter = static_cast<char>(cp - 32);
        if (!letter && cp >= 'A' && cp <= 'Z') letter = static_cast<char>(cp);
        return letter && named(std::string("Ctrl-") + letter, out);
    }
    if (cp == ' ') return named("Space", out);
    if (cp < 0x20 || cp == 0x7F) return false;
    int byte = cp < 0x80 ? static_cast<int>(cp) : cp437_from_unicode(static_cast<uint32_t>(cp));
    if (byte <= 0) return false;
    std::string one(1, static_cast<char>(byte));
    if (byte < 0x80) return named(one, out);
    out->key = static_cast<BiosKey>(byte);  // a character beyond ASCII has no scan code
    return true;
}
