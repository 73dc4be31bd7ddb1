// The one-line field editor of the full-screen comment editor: the field's
// state and what each key does to it.
#pragma once

#include <cstdint>

// Keys as the editor counts them: an ordinary key's code, or 100h + the
// scan code of an extended key; FIELD_NO_KEY only draws.
constexpr int FIELD_NO_KEY = -1;
constexpr int EXTENDED_KEY = 0x100;

struct FieldEdit {
    int16_t col;      // screen column of the first character
    int16_t row;      // screen row
    int16_t width;    // visible width
    char* text;       // the text, max_len characters and the terminator
    int16_t max_len;  // most characters the text may hold
    int16_t cursor;   // index of the cursor, 0 to the text's length
    int16_t scroll;   // index of the first visible character
};

// What applying a key asks of the screen besides the redraw.
enum class FieldResult { Done, Bell };

// Word delimiters of the word keys: blank + , . : < > \ _ |
bool is_word_delimiter(char c);

// Steps 1 to 3 of edit_field: brings the cursor into the text, applies the
// key, and sets scroll.  The caller draws the field.
FieldResult apply_field_key(FieldEdit* field, int key);
