/*
 * Turns the command line into PlayerOptions. options_reset sets the defaults, and
 * parse_command_line then changes them word by word from left to right, so a later option
 * overrides an earlier one. A bad word stops the parse with the earlier changes left in place, and
 * options_error_text gives the text for the result.
 */
#include "options.h"

#include <cstring>

#include "player_state.h"

namespace {

// Above 1001, the highest limit that -mem can set.
constexpr uint16_t DEFAULT_POOL_LIMIT_KB = 1024;

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Each -xlate starts from a fresh table, so pairs from an earlier one are forgotten.
void reset_xlate(PlayerOptions* o) {
    std::memset(o->xlate_table, 0x07, sizeof o->xlate_table);
    o->xlate_table[0x70] = 0x70;
    o->xlate_on = true;
}

// "1F70" gives the digits 1, 15, 7, 0 and stores 70h at entry 1Fh. Digits missing from the last
// group count as bad, so the length must be a multiple of 4.
bool read_xlate(const char* text, PlayerOptions* o) {
    size_t length = std::strlen(text);
    for (size_t i = 0; i < length; i += 4) {
        int d[4];
        for (int k = 0; k < 4; ++k) {
            d[k] = i + k < length ? hex_digit(text[i + k]) : -1;
            if (d[k] < 0) return false;
        }
        o->xlate_table[d[0] * 16 + d[1]] = static_cast<uint8_t>(d[2] * 16 + d[3]);
    }
    return true;
}

bool read_mem(const char* text, PlayerOptions* o) {
    unsigned value = 0;
    for (const char* p = text; *p; ++p) {
        // Testing value > 99 before the next digit is added keeps it at 999 or less: a fourth
        // digit after 999 is refused, while leading zeros pass.
        if (*p < '0' || *p > '9' || value > 99) return false;
        value = value * 10 + static_cast<unsigned>(*p - '0');
    }
    // The stored limit is 2 above the number given: -mem 64 stores 66.
    o->pool_limit_kb = static_cast<uint16_t>(value + 2);
    return true;
}

// The word after the dash, folded to lower case, must match whole.
bool word_is(const char* arg, const char* word) {
    // An argument shorter than the word fails at its NUL, so nothing past its end is read. The
    // final test refuses longer ones such as "snowy".
    size_t n = std::strlen(word);
    for (size_t i = 0; i < n; ++i) {
        char c = arg[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != word[i]) return false;
    }
    return arg[n] == 0;
}

}  // namespace

PlayerOptions& player_options() { return player_state().options; }

void options_reset(PlayerOptions* o) {
    std::memset(o->show_name, 0, sizeof o->show_name);
    o->screen_letter = 0;
    o->macros_wanted = false;
    std::memset(o->xlate_table, 0x07, sizeof o->xlate_table);
    o->xlate_table[0x70] = 0x70;
    o->xlate_on = false;
    o->pool_limit_kb = DEFAULT_POOL_LIMIT_KB;
}

OptionsResult parse_command_line(int argc, char** argv, PlayerOptions* o) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] != '-') {
            // The last name wins. Clearing the whole field first removes the rest of a longer
            // earlier name and, as strncpy adds no NUL to a name of 50 characters or more,
            // supplies the ending.
            std::memset(o->show_name, 0, sizeof o->show_name);
            std::strncpy(o->show_name, arg, SHOW_NAME_CHARS);
            continue;
        }
        const char* word = arg + 1;
        if (word_is(word, "snow")) {
            o->screen_letter = 'e';
        } else if (word_is(word, "slow")) {
            o->screen_letter = 's';
        } else if (word_is(word, "xxx")) {
        } else if (word_is(word, "compaq")) {
            o->screen_letter = 'e';
        } else if (word_is(word, "ega")) {
            o->screen_letter = 'e';
        } else if (word_is(word, "macros")) {
            o->macros_wanted = true;
        } else if (word_is(word, "xlate")) {
            reset_xlate(o);
            // The next word is taken as the value even if it starts with a dash. With no word
            // left, the option is accepted with the default table.
            if (i + 1 < argc && !read_xlate(argv[++i], o)) return OptionsResult::BadXlate;
        } else if (word_is(word, "mem")) {
            // As the last word, -mem changes nothing.
            if (i + 1 < argc && !read_mem(argv[++i], o)) return OptionsResult::BadMem;
        } else {
            return OptionsResult::UnknownOption;
        }
    }
    return OptionsResult::Ok;
}

const char* options_error_text(OptionsResult result) {
    switch (result) {
        case OptionsResult::UnknownOption:
            return "\aMORVIX: Unknown option.  Usage is: MORVIX filename options\r\n\r\n"
                   "        Options are: -snow, -ega, -compaq, -slow, -macros, -xlate, -mem\r\n\r\n";
        case OptionsResult::BadXlate:
            return "MORVIX: Bad hex number in -xlate.\r\n\a";
        case OptionsResult::BadMem:
            return "MORVIX: Bad -mem value.  Max 999.\r\n\a";
        case OptionsResult::Ok:
            break;
    }
    // Ok gets an empty text, so the result can be written without a test for null.
    return "";
}
