// Reading keys and yes/no answers.
#include "utillib/keyboard.h"

#include "platform/dos.h"
#include "utillib/console.h"
#include "utillib/frame.h"

namespace {

// A key by `read`: a 00h byte is followed by the scan code of an extended key.
Key key_by(uint8_t (*read)()) {
    Key key = {read(), 0};
    if (key.code == 0) {
        key.code = read();
        key.extended = 1;
    }
    return key;
}

}  // namespace

Key read_key() { return key_by(dos_read_key); }

Key read_line_key() { return key_by(dos_read_line_key); }

int key_waiting() { return dos_key_waiting() ? 1 : 0; }

void flush_keyboard() { dos_flush_keys(); }

int ask_yes_no() {
    flush_keyboard();
    Key key = read_key();
    // F10 arrives as code 44h with extended 1; without the extended test it would be echoed as D.
    if (key.code == KEY_CTRL_C || key.extended) {
        put_line_end();
        stop_program();
    }
    char answer = static_cast<char>(key.code);
    upper_char(&answer);
    put_char(answer);
    if (answer == 'Y') return 2;
    if (answer == 'N') return 1;
    return 0;
}
