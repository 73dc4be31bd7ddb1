// The ANSI console driver's sequences, translated for the terminal; every
// other byte shown as the PC shows it.
#include "dos/ansi_console.h"

#include <cstring>

#include "platform/cp437.h"

namespace {

constexpr uint8_t ESC = 0x1B;
constexpr int NUMBER_MAX = 999;  // larger counts and positions are cut to this
constexpr int NUMBERS_MAX = 16;  // parameters of one sequence
constexpr int DEFAULTED = -1;    // a parameter left out

// Where the translated bytes go.
struct Out {
    char* at;
    size_t count;
    void add(const char* text, size_t n) {
        std::memcpy(at + count, text, n);
        count += n;
    }
    void add(const char* text) { add(text, std::strlen(text)); }
    void add_number(int n) {
        char digits[4];
        int k = 0;
        do {
            digits[k++] = static_cast<char>('0' + n % 10);
            n /= 10;
        } while (n > 0);
        while (k > 0) at[count++] = digits[--k];
    }
};

// On a terminal a byte shows as its glyph, as on the PC's screen, except the
// controls the DOS console acts on: bell, backspace, tab, line feed, return.
bool shows_as_glyph(uint8_t byte) {
    if (byte >= 0x7F) return true;
    if (byte >= 0x20) return false;
    return byte != 0x07 && byte != 0x08 && byte != 0x09 && byte != 0x0A && byte != 0x0D;
}

void add_shown(Out* out, uint8_t byte) {
    if (shows_as_glyph(byte)) {
        char glyph[4];
        out->add(glyph, cp437_utf8(byte, glyph));
    } else {
        out->at[out->count++] = static_cast<char>(byte);
    }
}

// The parameters as numbers; false when there are more than the driver took.
bool parse_numbers(const AnsiFilter& f, int numbers[NUMBERS_MAX], int* count) {
    *count = 0;
    if (f.length == 0) return true;
    int value = DEFAULTED;
    for (size_t i = 0; i <= f.length; i++) {
        if (i == f.length || f.parameters[i] == ';') {
            if (*count == NUMBERS_MAX) return false;
            numbers[(*count)++] = value;
            value = DEFAULTED;
            continue;
        }
        int digit = f.parameters[i] - '0';
        value = value == DEFAULTED ? digit : value * 10 + digit;
        if (value > NUMBER_MAX) value = NUMBER_MAX;
    }
    return true;
}

// A count or position: left out or 0 means 1.
int at_least_one(int n) { return n < 1 ? 1 : n; }

bool is_sgr_attribute(int n) {
    return n == 0 || n == 1 || n == 4 || n == 5 || n == 7 || n == 8 || (n >= 30 && n <= 37) || (n >= 40 && n <= 47);
}

bool is_video_mode(int n) { return (n >= 0 && n <= 7) || (n >= 13 && n <= 19); }

// The terminal's form of the sequence ESC [ (prefix) parameters `final`,
// when the ANSI driver understood it.  *request for the cursor position
// request (answered by the caller, nothing sent).
bool translate(const AnsiFilter& f, uint8_t final, bool answers_requests, Out* out, bool* request) {
    int n[NUMBERS_MAX];
    int count = 0;
    if (!parse_numbers(f, n, &count)) return false;
    if (f.prefix != 0) {
        // Set and reset mode: line wrap, or a video mode that a terminal
        // keeps as it is.
        if ((final != 'h' && final != 'l') || count != 1 || !is_video_mode(n[0])) return false;
        if (n[0] == 7) out->add(final == 'h' ? "\x1b[?7h" : "\x1b[?7l");
        return true;
    }
    switch (final) {
        case 'H':
        case 'f':
            if (count > 2) return false;
            out->add("\x1b[");
            out->add_number(at_least_one(count > 0 ? n[0] : DEFAULTED));
            out->add(";");
            out->add_number(at_least_one(count > 1 ? n[1] : DEFAULTED));
            out->add("H");
            return true;
        case 'A':
        case 'B':
        case 'C':
        case 'D':
            if (count > 1) return false;
            out->add("\x1b[");
            out->add_number(at_least_one(count > 0 ? n[0] : DEFAULTED));
            out->at[out->count++] = static_cast<char>(final);
            return true;
        case 's':
        case 'u':
            if (count != 0) return false;
            out->add(final == 's' ? "\x1b"
                                    "7"
                                  : "\x1b"
                                    "8");
            return true;
        case 'J':
            if (count != 1 || n[0] != 2) return false;
            out->add("\x1b[2J\x1b[H");  // the driver's erase also homes the cursor
            return true;
        case 'K':
            if (count > 1 || (count == 1 && n[0] > 0)) return false;
            out->add("\x1b[K");
            return true;
        case 'm': {
            if (count == 0) n[count++] = 0;
            bool any = false;
            for (int i = 0; i < count; i++) {
                int value = n[i] == DEFAULTED ? 0 : n[i];
                if (!is_sgr_attribute(value)) continue;  // the driver passed over attributes it lacked
                out->add(any ? ";" : "\x1b[");
                out->add_number(value);
                any = true;
            }
            if (any) out->add("m");
            return true;
        }
        case 'n':
            if (!answers_requests || count != 1 || n[0] != 6) return false;
            *request = true;
            return true;
        default:
            return false;
    }
}

// The sequence so far, as text after the ESC glyph.
void add_broken_off(AnsiFilter* f, Out* out) {
    char glyph[4];
    out->add(glyph, cp437_utf8(ESC, glyph));
    if (f->state == AnsiState::in_sequence) {
        out->add("[");
        if (f->prefix != 0) out->at[out->count++] = f->prefix;
        out->add(f->parameters, f->length);
    }
    f->state = AnsiState::text;
    f->prefix = 0;
    f->length = 0;
}

}  // namespace

size_t ansi_feed(AnsiFilter* f, uint8_t byte, bool answers_requests, char* buffer, bool* request) {
    Out out{buffer, 0};
    *request = false;
    if (f->state == AnsiState::after_escape) {
        if (byte == '[') {
            f->state = AnsiState::in_sequence;
            return 0;
        }
        add_broken_off(f, &out);
    } else if (f->state == AnsiState::in_sequence) {
        bool digit = byte >= '0' && byte <= '9';
        if ((digit || byte == ';') && f->length < ANSI_PARAMETERS_MAX) {
            f->parameters[f->length++] = static_cast<char>(byte);
            return 0;
        }
        if ((byte == '=' || byte == '?') && f->length == 0 && f->prefix == 0) {
            f->prefix = static_cast<char>(byte);
            return 0;
        }
        if (byte >= 0x40 && byte <= 0x7E) {
            Out translated{buffer, 0};
            if (translate(*f, byte, answers_requests, &translated, request)) {
                f->state = AnsiState::text;
                f->prefix = 0;
                f->length = 0;
                return translated.count;
            }
        }
        // No sequence of the driver's: what came shows as text, and the
        // byte that broke it off is taken as it is.
        add_broken_off(f, &out);
    }
    if (byte == ESC) {
        f->state = AnsiState::after_escape;
        return out.count;
    }
    add_shown(&out, byte);
    return out.count;
}

size_t ansi_finish(AnsiFilter* f, char* buffer) {
    if (f->state == AnsiState::text) return 0;
    Out out{buffer, 0};
    add_broken_off(f, &out);
    return out.count;
}
