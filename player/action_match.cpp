// Trigger kinds of an action record.  Letters and digits are those of the
// ASCII range; characters 128-255 are neither.
#include "action_match.h"

#include "events.h"
#include "show_records.h"

namespace {

// Decides which action record an event sets off. The record's kind byte picks the event type and
// group of values to test, and its key byte narrows that to one value or, when 0, mostly admits
// the whole group. find_action walks a chain of records with this test and returns the first
// match, so order in the chain is priority. No state is kept between calls.
enum : uint8_t {
    TRIGGER_FUNCTION = 1,
    TRIGGER_CURSOR = 2,
    TRIGGER_EDITING = 3,
    TRIGGER_PUNCTUATION = 4,
    TRIGGER_LOWER = 5,
    TRIGGER_UPPER = 6,
    TRIGGER_LETTER = 7,
    TRIGGER_DIGIT = 8,
    TRIGGER_ACTION_TIMER = 9,
    TRIGGER_IDLE = 10,
    TRIGGER_CLASS = 11,
    TRIGGER_SLIDE_TIMER = 17,
};

// The classes of trigger kind 11, by its key byte.
enum : uint8_t {
    // Compared with the key byte of stored records, so the numbers cannot be changed freely.
    CLASS_ALPHANUMERIC = 12,
    CLASS_CONTROL_OR_FUNCTION = 13,
    CLASS_CHARACTER = 14,
    CLASS_ANY_KEY = 15,
    CLASS_NOT_SLIDE_TIMER = 16,
};

bool is_lower(int v) { return v >= 'a' && v <= 'z'; }
bool is_upper(int v) { return v >= 'A' && v <= 'Z'; }
bool is_digit(int v) { return v >= '0' && v <= '9'; }

// Consulted only when a cursor trigger's key is 0; a record naming a key matches that value
// without this list.
bool is_cursor_key(int v) {
    switch (v) {
        case 9:
        case 15:
        case 71:
        case 72:
        case 73:
        case 75:
        case 77:
        case 79:
        case 80:
        case 81:
        case 115:
        case 116:
        case 117:
        case 118:
        case 119:
        case 132:
            return true;
        default:
            return false;
    }
}

bool is_editing_key(int v) { return v == 8 || v == 13 || v == 27 || v == 82 || v == 83; }

// The four ASCII ranges around digits and letters; space (32) counts, 127 does not.
bool is_punctuation(int v) {
    return (v >= 32 && v <= 47) || (v >= 58 && v <= 64) || (v >= 91 && v <= 96) || (v >= 123 && v <= 126);
}

bool is_slide_timer(uint16_t type, int v) { return type == EVENT_TIMER && v >= 0 && v <= 1023; }

bool class_matches(uint8_t k, uint16_t type, int v) {
    switch (k) {
        case CLASS_ALPHANUMERIC:
            return type == EVENT_CHARACTER && (is_lower(v) || is_upper(v) || is_digit(v));
        case CLASS_CONTROL_OR_FUNCTION:
            return type == EVENT_CONTROL || type == EVENT_FUNCTION;
        case CLASS_CHARACTER:
            return type == EVENT_CHARACTER;
        case CLASS_ANY_KEY:
            return type == EVENT_CHARACTER || type == EVENT_CONTROL || type == EVENT_FUNCTION;
        // Also true for timer events outside 0-1023, such as 1024.
        case CLASS_NOT_SLIDE_TIMER:
            return !is_slide_timer(type, v);
        default:
            return false;
    }
}

}  // namespace

bool trigger_matches(const uint8_t* record, uint16_t type, int16_t value) {
    uint8_t kind = record[ACTION_TRIGGER];
    uint8_t k = record[ACTION_KEY];
    // Widened to int so the arithmetic below cannot overflow; a negative value never equals a key
    // byte.
    int v = value;
    switch (kind) {
        case TRIGGER_FUNCTION:
            return type == EVENT_FUNCTION && (v == k || k == 0);
        case TRIGGER_CURSOR:
            return type == EVENT_CONTROL && (v == k || (k == 0 && is_cursor_key(v)));
        case TRIGGER_EDITING:
            return type == EVENT_CONTROL && (v == k || (k == 0 && is_editing_key(v)));
        case TRIGGER_PUNCTUATION:
            return type == EVENT_CHARACTER && (v == k || (k == 0 && is_punctuation(v)));
        case TRIGGER_LOWER:
            return type == EVENT_CHARACTER && (v == k || (k == 0 && is_lower(v)));
        case TRIGGER_UPPER:
            return type == EVENT_CHARACTER && (v == k || (k == 0 && is_upper(v)));
        case TRIGGER_LETTER: {
            if (type != EVENT_CHARACTER) return false;
            // The event is folded to lower case but the key is not, so a record holding 'q'
            // matches both 'q' and 'Q'.
            int folded = is_upper(v) ? v - 'A' + 'a' : v;
            return folded == k || (k == 0 && (is_lower(v) || is_upper(v)));
        }
        case TRIGGER_DIGIT:
            return type == EVENT_CHARACTER && (v == k || (k == 0 && is_digit(v)));
        case TRIGGER_ACTION_TIMER:
            // Action timers start at 1024, just past the slide timers: key 3 matches value 1026,
            // and key 0 matches 1024 to 1032.
            return type == EVENT_TIMER && (v - 1023 == k || (k == 0 && v >= 1024 && v <= 1032));
        case TRIGGER_IDLE:
            // The key byte plays no part here.
            return type == EVENT_TIMER && v == IDLE_TIMEOUT;
        case TRIGGER_CLASS:
            return class_matches(k, type, v);
        case TRIGGER_SLIDE_TIMER:
            return is_slide_timer(type, v);
        default:
            return false;
    }
}

CellHandle find_action(const CellPool* pool, CellHandle list, uint16_t type, int16_t value) {
    // Handle 0 ends the chain, so an empty list returns 0 as well.
    for (CellHandle c = list; c != 0; c = cell_link(pool, c))
        if (trigger_matches(cell_data(pool, c), type, value)) return c;
    return 0;
}
