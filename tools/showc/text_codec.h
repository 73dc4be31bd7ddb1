// The small pieces of the text form: hex byte strings, quoted texts with
// {HH} escapes, screen rows in code page 437 glyphs, and key names.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

// Where a text form went wrong: its line (from 1) and why.
struct TextError {
    int line = 0;
    std::string message;
};

// "41 42 4344" -> 41h 42h 43h 44h.  False on anything but hex digit pairs.
[[nodiscard]] bool parse_hex(const std::string& text, std::vector<uint8_t>* out);
std::string hex_text(const uint8_t* bytes, size_t count);

// Glyphs (UTF-8, code page 437) and {HH} escapes into bytes.
[[nodiscard]] bool parse_glyphs(const std::string& text, std::vector<uint8_t>* out, std::string* error);
// Bytes as glyphs; `escape` says which bytes must be written as {HH}.
std::string glyph_text(const uint8_t* bytes, size_t count, bool (*escape)(uint8_t, size_t, size_t));

// Splits a line into words; 'x' and "x y" stay one word (quotes kept).
[[nodiscard]] bool split_words(const std::string& line, std::vector<std::string>* words, std::string* error);
// A quoted word without its quotes, its escapes decoded.
[[nodiscard]] bool unquote(const std::string& word, std::vector<uint8_t>* out, std::string* error);

// A number: decimal, or 0x followed by hex digits.
[[nodiscard]] bool parse_number(const std::string& text, long min, long max, long* out);

// Event values of keys, as the player classifies them ("PgDn" -> 81).
// Returns the event type (0, 1 or 2) and value, or false.
[[nodiscard]] bool key_event(const std::string& name, uint8_t* type, uint8_t* value);
// The key name for an event, or "" when it has none.
std::string key_event_name(uint8_t type, uint8_t value);

// Hands each line of `text` to `parser.line`, counting them in
// `parser.line_number` (from 1); false at the first line it refuses.
template <typename Parser> [[nodiscard]] bool parse_lines(const std::string& text, Parser& parser) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        ++parser.line_number;
        if (!parser.line(line)) return false;
    }
    return true;
}
