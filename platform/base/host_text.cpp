// Host names as text for the host's terminal: control characters as '?'.
#include "platform/host_text.h"

#include <cstddef>
#include <cstdint>

namespace {

bool is_continuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

// The length of the valid UTF-8 sequence at `at`, or 0 when the byte there
// begins none.
size_t sequence_length(const std::string& s, size_t at) {
    auto byte = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
    uint8_t lead = byte(at);
    size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (lead >= 0xF5 || length == 0 || at + length > s.size()) return 0;
    for (size_t i = 1; i < length; i++)
        if (!is_continuation(byte(at + i))) return 0;
    // No overlong forms, no surrogates, nothing past U+10FFFF.
    uint8_t second = byte(at + 1);
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) || (lead == 0xF0 && second < 0x90) ||
        (lead == 0xF4 && second >= 0x90))
        return 0;
    return length;
}

}  // namespace

std::string host_text_for_terminal(const std::string& name) {
    std::string out;
    out.reserve(name.size());
    size_t at = 0;
    while (at < name.size()) {
        auto byte = static_cast<uint8_t>(name[at]);
        if (byte < 0x80) {
            out += byte < 0x20 || byte == 0x7F ? '?' : name[at];
            at++;
            continue;
        }
        size_t length = sequence_length(name, at);
        if (length == 2 && byte == 0xC2 && static_cast<uint8_t>(name[at + 1]) <= 0x9F) {
            out += '?';  // U+0080-U+009F
        } else if (length > 0) {
            out.append(name, at, length);
        } else {
            // A byte of no valid sequence: 80h-9Fh is a C1 control to a
            // terminal in 8-bit mode; any other stays as it is.
            out += byte <= 0x9F ? '?' : name[at];
            length = 1;
        }
        at += length;
    }
    return out;
}
