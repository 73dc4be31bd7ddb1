// The name part of RX's file spec as a directory-form pattern.
#include "file_spec.h"

#include <cstring>

#include "utillib/console.h"

namespace {

// Moves `*text` past each character it takes. A dot that ends the field stays unread, so the
// caller can still find it.
void fill_field(const char** text, uint8_t* field, int width, bool stop_at_dot) {
    int i = 0;
    while (i < width) {
        char c = **text;
        if (c == '\0' || (stop_at_dot && c == '.')) break;
        ++*text;
        if (c == '*') {
            while (i < width) field[i++] = '?';
            break;
        }
        upper_char(&c);
        field[i++] = static_cast<uint8_t>(c);
    }
    while (i < width) field[i++] = ' ';
}

}  // namespace

void make_name_pattern(const char* name, uint8_t pattern[NAME_FORM_BYTES]) {
    const char* rest = name;
    fill_field(&rest, pattern, 8, true);
    // Name characters past the eighth are skipped here, up to the next dot.
    const char* dot = std::strchr(rest, '.');
    if (dot == nullptr) {
        // Without a dot the extension must be blank, so "*" alone does not match A.TXT.
        std::memset(pattern + 8, ' ', 3);
        return;
    }
    rest = dot + 1;
    fill_field(&rest, pattern + 8, 3, false);
}

int name_matches(const uint8_t pattern[NAME_FORM_BYTES], const uint8_t* name) {
    for (int i = 0; i < NAME_FORM_BYTES; ++i)
        if (pattern[i] != '?' && pattern[i] != name[i]) return 0;
    return 1;
}
