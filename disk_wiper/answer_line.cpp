// The answer line.
#include "answer_line.h"

#include "utillib/calendar.h"
#include "utillib/console.h"
#include "utillib/frame.h"
#include "utillib/keyboard.h"

// Handles one key per turn; length is both the count kept and the index of the closing zero, so
// text is a complete string after every key.
int16_t read_answer_line(char* text, int16_t max_length) {
    int16_t length = 0;
    text[0] = '\0';
    for (;;) {
        Key key = read_line_key();
        if (key.extended) {
            alarm_beep();
            continue;
        }
        if (key.code == KEY_ENTER) break;
        if (key.code == KEY_CTRL_C) {
            put_line_end();
            stop_program();
        }
        if (key.code == KEY_BACKSPACE) {
            // At length 0 nothing is erased, so the cursor can't back into what stands before the
            // answer.
            if (length > 0) {
                --length;
                text[length] = '\0';
                put_text("\b \b");
            }
            continue;
        }
        // Tested after Enter, Ctrl-C and Backspace, so these still work on a full line. With
        // max_length 3 the zero ends up at text[3], the last byte.
        if (length >= max_length) {
            alarm_beep();
            continue;
        }
        put_char(static_cast<char>(key.code));
        text[length] = static_cast<char>(key.code);
        ++length;
        text[length] = '\0';
    }
    text[length] = '\0';
    return length;
}
