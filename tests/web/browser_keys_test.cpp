// The page's keyboard events as the PC's keys.
#include <gtest/gtest.h>

#include <string>

#include "pc/browser_keys.h"

namespace {

// Checks the translation from browser keyboard input to PC keys, by way of browser_key_of. Each
// test builds a BrowserInput, either a key event with its character, physical code and modifiers
// or a bare key name, and turns the ScriptKey it gets into short text. That text is compared with
// a literal, so a key, a break and no key at all can share one table column. The tests keep no
// state between cases.
constexpr unsigned SHIFT = BROWSER_SHIFT, CTRL = BROWSER_CTRL, ALT = BROWSER_ALT, META = BROWSER_META;

// "SSCC" of the key an event gives, "Break", or "-" for none.
std::string key_of(const std::string& key, const std::string& code, unsigned modifiers = 0) {
    ScriptKey k;
    // A false return means the event gives no key, so k is not looked at.
    if (!browser_key_of(BrowserInput{BrowserInput::Kind::key_event, key, code, modifiers}, &k)) return "-";
    if (k.is_break) return "Break";
    char text[8];
    // The scan code is the high byte and the character the low one: 1E61 is scan code 1E with 'a'
    // (61h). Four digits and the zero fit in text.
    std::snprintf(text, sizeof text, "%04X", k.key);
    return text;
}

// Neither the character nor the code is enough alone. With Alt, å on KeyA must still give 1E00,
// which follows the code, while @ on KeyQ with Ctrl and Alt must give 0340, which follows the
// character.
TEST(BrowserKeys, EventsGiveThePcKeys) {
    struct Case {
        const char *key, *code;
        unsigned modifiers;
        const char* expected;
    } cases[] = {
        {"a", "KeyA", 0, "1E61"},
        {"A", "KeyA", SHIFT, "1E41"},
        {" ", "Space", 0, "3920"},
        {"1", "Digit1", 0, "0231"},
        {"!", "Digit1", SHIFT, "0221"},
        {"\xC3\xA9", "Digit2", 0, "0082"},  // é: code page 437 82h, no scan code
        {"\xE2\x82\xAC", "KeyE", 0, "-"},   // € is not in code page 437
        {"Enter", "Enter", 0, "1C0D"},
        {"Enter", "NumpadEnter", 0, "1C0D"},
        {"Escape", "Escape", 0, "011B"},
        {"Backspace", "Backspace", 0, "0E08"},
        {"Backspace", "Backspace", CTRL, "0E7F"},
        {"Tab", "Tab", 0, "0F09"},
        {"Tab", "Tab", SHIFT, "0F00"},
        {"ArrowUp", "ArrowUp", 0, "4800"},
        {"ArrowUp", "Numpad8", 0, "4800"},
        {"ArrowDown", "ArrowDown", 0, "5000"},
        {"ArrowLeft", "ArrowLeft", 0, "4B00"},
        {"ArrowRight", "ArrowRight", 0, "4D00"},
        {"ArrowLeft", "ArrowLeft", CTRL, "7300"},
        {"ArrowRight", "ArrowRight", CTRL, "7400"},
        {"ArrowUp", "ArrowUp", CTRL, "-"},  // DOS 3 has no Ctrl-Up
        {"ArrowUp", "ArrowUp", SHIFT, "4800"},
        {"Home", "Home", 0, "4700"},
        {"End", "End", 0, "4F00"},
        {"PageUp", "PageUp", 0, "4900"},
        {"PageDown", "PageDown", 0, "5100"},
        {"Home", "Home", CTRL, "7700"},
        {"End", "End", CTRL, "7500"},
        {"PageUp", "PageUp", CTRL, "8400"},
        {"PageDown", "PageDown", CTRL, "7600"},
        {"Insert", "Insert", 0, "5200"},
        {"Delete", "Delete", 0, "5300"},
        {"F1", "F1", 0, "3B00"},
        {"F2", "F2", 0, "3C00"},
        {"F10", "F10", 0, "4400"},
        {"F1", "F1", SHIFT, "5400"},
        {"F10", "F10", SHIFT, "5D00"},
        {"F1", "F1", CTRL, "5E00"},
        {"F1", "F1", ALT, "6800"},
        {"F10", "F10", ALT, "7100"},
        {"F11", "F11", 0, "-"},
        {"F12", "F12", 0, "-"},
        {"a", "KeyA", ALT, "1E00"},
        {"\xC3\xA5", "KeyA", ALT, "1E00"},  // the Mac's Option-A gives å: still Alt-A
        {"q", "KeyQ", ALT, "1000"},
        {"m", "KeyM", ALT, "3200"},
        {"1", "Digit1", ALT, "7800"},
        {"9", "Digit9", ALT, "8000"},
        {"0", "Digit0", ALT, "8100"},
        {"c", "KeyC", CTRL, "2E03"},
        {"a", "KeyA", CTRL, "1E01"},
        {"z", "KeyZ", CTRL, "2C1A"},
        {"@", "KeyQ", CTRL | ALT, "0340"},  // AltGr-Q on a German layout: the @ it shows
        {"c", "KeyC", META, "-"},
        {"Shift", "ShiftLeft", SHIFT, "-"},
        {"Control", "ControlLeft", CTRL, "-"},
        {"Pause", "Pause", CTRL, "Break"},
        {"Cancel", "Pause", CTRL, "Break"},
        {"Pause", "Pause", 0, "-"},
        {"Unidentified", "", 0, "-"},
        {"", "", 0, "-"},
    };
    // The failure message repeats the inputs, since many rows differ only in their modifiers.
    for (const Case& c : cases)
        EXPECT_EQ(key_of(c.key, c.code, c.modifiers), c.expected) << c.key << " " << c.code << " " << c.modifiers;
}

TEST(BrowserKeys, ButtonsNameTheirKeys) {
    // Every return is a std::string because a lambda's deduced return type must be the same on all
    // paths.
    auto named = [](const std::string& name) {
        ScriptKey k;
        // The code is empty and the modifiers are 0, so an Alt key must come from the name alone.
        if (!browser_key_of(BrowserInput{BrowserInput::Kind::named_key, name, "", 0}, &k)) return std::string("-");
        char text[8];
        std::snprintf(text, sizeof text, "%04X", k.key);
        return k.is_break ? std::string("Break") : std::string(text);
    };
    EXPECT_EQ(named("Alt-A"), "1E00");
    EXPECT_EQ(named("Alt-Z"), "2C00");
    // The same value as the Digit0 event with Alt in the table above.
    EXPECT_EQ(named("Alt-0"), "8100");
    EXPECT_EQ(named("Break"), "Break");
    EXPECT_EQ(named("PgDn"), "5100");
    EXPECT_EQ(named("Space"), "3920");
    // An unknown name is refused rather than turned into some key.
    EXPECT_EQ(named("Nonsense"), "-");
}

}  // namespace
