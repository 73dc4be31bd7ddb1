// Writing outside text to the console without its control characters.
#include "shown_text.h"

#include <cstdint>

#include "utillib/console.h"

char shown_char(char c) {
    uint8_t byte = static_cast<uint8_t>(c);
    if (byte < 0x20 || byte == 0x7F) return '?';
    return c;
}

int put_shown_text(const char* text, int limit) {
    int count = 0;
    while (count < limit && text[count] != '\0') {
        put_char(shown_char(text[count]));
        ++count;
    }
    return count;
}
