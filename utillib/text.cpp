// Operations on zero-terminated texts.
#include "utillib/console.h"

int16_t text_length(const char* text) {
    int16_t length = 0;
    while (text[length] != '\0') ++length;
    return length;
}

// Swaps pairs from both ends inward: a count of 5 swaps 0 with 4 and 1 with 3, and a count of 0 or
// 1 changes nothing.
void reverse_text(char* text, int16_t count) {
    for (int16_t low = 0, high = static_cast<int16_t>(count - 1); low < high; ++low, --high) {
        char c = text[low];
        text[low] = text[high];
        text[high] = c;
    }
}

void upper_char(char* c) {
    if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - 'a' + 'A');
}

void upper_text(char* text) {
    for (char* p = text; *p != '\0'; ++p) upper_char(p);
}

void lower_char(char* c) {
    if (*c >= 'A' && *c <= 'Z') *c = static_cast<char>(*c - 'A' + 'a');
}

// The caller provides room in dest for the whole source and its zero, as no size is passed.
void lower_copy(const char* source, char* dest) {
    int i = 0;
    for (; source[i] != '\0'; ++i) {
        dest[i] = source[i];
        lower_char(&dest[i]);
    }
    dest[i] = '\0';
}
