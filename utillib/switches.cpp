// Asking what switches were given.
#include <cstring>

#include "utillib/cmdline.h"

namespace {

// The text after `name` in the last switch word that matches it, or nullptr.
const char* matching_switch(const char* name) {
    size_t length = std::strlen(name);
    for (int16_t i = static_cast<int16_t>(switch_count - 1); i >= 0; --i) {
        const char* word = switch_words[i];
        if (std::strncmp(word, name, length) != 0) continue;
        char after = word[length];
        // A capital letter here belongs to a longer name: asking for T skips TV but accepts T5 or
        // T+.
        if (after >= 'A' && after <= 'Z') continue;
        return word + length;
    }
    return nullptr;
}

}  // namespace

// Returns 0 only when no word matches; a suffix other than a lone sign still counts as given, so
// TV5 gives 1.
int16_t find_switch(const char* name) {
    const char* rest = matching_switch(name);
    if (rest == nullptr) return 0;
    if (rest[0] == '+' && rest[1] == '\0') return SWITCH_PLUS;
    if ((rest[0] == '-' || rest[0] == '_') && rest[1] == '\0') return SWITCH_MINUS;
    return 1;
}

// A bare switch, or one with a non-digit in its suffix, gives 1; digits give the number less
// SWITCH_NUMBER_BIAS, which the caller adds back.
int16_t switch_value(const char* name) {
    const char* rest = matching_switch(name);
    if (rest == nullptr) return 0;
    if (rest[0] == '\0') return 1;
    if (rest[0] == '+' && rest[1] == '\0') return SWITCH_PLUS;
    if (rest[0] == '-' && rest[1] == '\0') return SWITCH_MINUS;
    uint16_t number = 0;
    for (const char* p = rest; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return 1;
        // Kept modulo 65536, so 65537 becomes 1 before the bias comes off.
        number = static_cast<uint16_t>(number * 10 + (*p - '0'));
    }
    return static_cast<int16_t>(static_cast<uint16_t>(number - SWITCH_NUMBER_BIAS));
}

int wants_help() {
    // A question mark counts only as the sole word, with no switches.
    if (arg_count == 1 && switch_count == 0 && std::strcmp(arg_words[0], "?") == 0) return 1;
    return find_switch("HELP") != 0 ? 1 : 0;
}
