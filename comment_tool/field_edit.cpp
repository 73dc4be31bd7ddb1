// Editing one line of text with control keys and cursor keys.
#include "field_edit.h"

#include <cstring>

namespace {

// The keys of the field.
constexpr int CTRL_A = 1, CTRL_D = 4, CTRL_F = 6, CTRL_G = 7, CTRL_H = 8, CTRL_K = 11;
constexpr int CTRL_S = 19, CTRL_T = 20, CTRL_W = 23, CTRL_Y = 25, CTRL_BACKSPACE = 127;
// Adding EXTENDED_KEY lifts a scan code above FFh, so it can't collide with a character: Home is
// 147h, while 47h stays the letter G.
constexpr int KEY_HOME = EXTENDED_KEY + 0x47, KEY_LEFT = EXTENDED_KEY + 0x4B, KEY_RIGHT = EXTENDED_KEY + 0x4D;
constexpr int KEY_END = EXTENDED_KEY + 0x4F, KEY_DEL = EXTENDED_KEY + 0x53;
constexpr int KEY_CTRL_LEFT = EXTENDED_KEY + 0x73, KEY_CTRL_RIGHT = EXTENDED_KEY + 0x74;
constexpr int KEY_CTRL_END = EXTENDED_KEY + 0x75, KEY_CTRL_HOME = EXTENDED_KEY + 0x77;

int16_t text_len(const FieldEdit* field) { return static_cast<int16_t>(std::strlen(field->text)); }

// Steps back over delimiters first, then over the word before them, and gives the index of that
// word's first character. In "ab cd" the cursor at 5 gives 3, and at 3 gives 0. The cursor itself
// is left alone, so Ctrl-W can work out a count from the result.
int16_t word_left_of(const FieldEdit* field) {
    int16_t c = field->cursor;
    while (c > 0 && is_word_delimiter(field->text[c - 1])) --c;
    while (c > 0 && !is_word_delimiter(field->text[c - 1])) --c;
    return c;
}

// Skips delimiters and then the word, so it stops at the word's end and not at the start of the
// next one: in "ab cd", 0 gives 2 and 2 gives 5.
int16_t word_right_of(const FieldEdit* field) {
    int16_t length = text_len(field);
    int16_t c = field->cursor;
    while (c < length && is_word_delimiter(field->text[c])) ++c;
    while (c < length && !is_word_delimiter(field->text[c])) ++c;
    return c;
}

// Deletes `count` characters at the cursor: when fewer follow it, the text
// ends at the cursor; otherwise the rest moves left.
void delete_at_cursor(FieldEdit* field, int16_t count) {
    int16_t length = text_len(field);
    char* at = field->text + field->cursor;
    // At the end of the text this writes the terminator over itself, so Del does nothing there.
    if (length - field->cursor < count) {
        *at = '\0';
        return;
    }
    // The ranges overlap, hence memmove. The + 1 carries the terminator along: "abcd" with the
    // cursor at 1 and a count of 1 moves the three bytes "cd" and terminator, leaving "acd".
    std::memmove(at, at + count, static_cast<size_t>(length - field->cursor - count + 1));
}

// Needs a cursor within the text, which apply_field_key sees to. With max_len 5, "abcde" and the
// cursor at 1, inserting X makes kept 4, moves "bcd" one place right and ends the text at index 5:
// "aXbcd".
FieldResult insert_char(FieldEdit* field, char c) {
    if (field->cursor >= field->max_len) return FieldResult::Bell;
    int16_t length = text_len(field);
    // A character pushed past max_len is lost.
    int16_t kept = length < field->max_len ? length : static_cast<int16_t>(field->max_len - 1);
    std::memmove(field->text + field->cursor + 1, field->text + field->cursor,
                 static_cast<size_t>(kept - field->cursor));
    field->text[field->cursor] = c;
    // The move above leaves the terminator behind, so it is set here. kept is at most max_len - 1,
    // which puts it at max_len at the latest.
    field->text[kept + 1] = '\0';
    ++field->cursor;
    return FieldResult::Done;
}

FieldResult apply_key(FieldEdit* field, int key) {
    int16_t length = text_len(field);
    switch (key) {
        case CTRL_S:
        case KEY_LEFT:
            if (field->cursor > 0) --field->cursor;
            return FieldResult::Done;
        case CTRL_D:
        case KEY_RIGHT:
            if (field->cursor < length) ++field->cursor;
            return FieldResult::Done;
        case CTRL_A:
        case KEY_CTRL_LEFT:
            field->cursor = word_left_of(field);
            return FieldResult::Done;
        case CTRL_F:
        case KEY_CTRL_RIGHT:
            field->cursor = word_right_of(field);
            return FieldResult::Done;
        case KEY_HOME:
        case KEY_CTRL_HOME:
            field->cursor = 0;
            return FieldResult::Done;
        case KEY_END:
        case KEY_CTRL_END:
            field->cursor = length;
            return FieldResult::Done;
        case CTRL_H:
            if (field->cursor > 0) {
                --field->cursor;
                delete_at_cursor(field, 1);
            }
            return FieldResult::Done;
        case CTRL_G:
        case KEY_DEL:
            delete_at_cursor(field, 1);
            return FieldResult::Done;
        case CTRL_T:
            // The count runs from the cursor to the end of the word, including delimiters passed
            // on the way. At the end of the text it is 0 and nothing changes.
            delete_at_cursor(field, static_cast<int16_t>(word_right_of(field) - field->cursor));
            return FieldResult::Done;
        case CTRL_W:
        case CTRL_BACKSPACE: {
            int16_t to = word_left_of(field);
            int16_t count = static_cast<int16_t>(field->cursor - to);
            // delete_at_cursor works forward from the cursor, so the cursor goes to the word's
            // start first. The count has to be taken before that, while the old position is still
            // known.
            field->cursor = to;
            delete_at_cursor(field, count);
            return FieldResult::Done;
        }
        case CTRL_K:
            field->text[field->cursor] = '\0';
            return FieldResult::Done;
        case CTRL_Y:
            field->text[0] = '\0';
            field->cursor = 0;
            return FieldResult::Done;
        default:
            break;
    }
    // Codes 80h to FFh are accepted as text too. Extended keys the switch doesn't handle lie above
    // FFh, and like unassigned control keys they fall through without a bell.
    if (key >= 0x20 && key <= 0xFF && key != 0x7F) return insert_char(field, static_cast<char>(key));
    return FieldResult::Done;
}

// Scrolling right moves just far enough to show the cursor in the last column: width 10 and cursor
// 12 give scroll 3. Scrolling left goes in steps of 16, so some text before the cursor comes into
// view: scroll 40 with cursor 39 gives 24. A field wide enough for max_len characters stays at 0.
void set_scroll(FieldEdit* field) {
    if (field->width > 1 && field->width < field->max_len) {
        if (field->cursor < field->scroll + field->width) {
            while (field->cursor < field->scroll) field->scroll = static_cast<int16_t>(field->scroll - 16);
        } else {
            field->scroll = static_cast<int16_t>(field->cursor - field->width + 1);
        }
        // A step of 16 can overshoot the start of the text, as from scroll 3 to -13.
        if (field->scroll < 0) field->scroll = 0;
    } else {
        field->scroll = 0;
    }
}

}  // namespace

bool is_word_delimiter(char c) {
    switch (c) {
        case ' ':
        case '+':
        case ',':
        case '.':
        case ':':
        case '<':
        case '>':
        case '\\':
        case '_':
        case '|':
            return true;
        default:
            return false;
    }
}

// The cursor is clamped before the key, because insertion and deletion index the text with it, and
// scroll is set after the key, because the key may have moved the cursor. FIELD_NO_KEY still gets
// both steps.
FieldResult apply_field_key(FieldEdit* field, int key) {
    int16_t length = text_len(field);
    if (field->cursor > length) field->cursor = length;
    if (field->cursor > field->max_len) field->cursor = field->max_len;
    if (field->cursor < 0) field->cursor = 0;
    FieldResult result = FieldResult::Done;
    if (key != FIELD_NO_KEY) result = apply_key(field, key);
    set_scroll(field);
    return result;
}
