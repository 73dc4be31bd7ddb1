// The pause mode of long listings: a pause after each screenful with /P (or
// after a pause answered with Space), a pause when a key is pressed, and
// stepping one entry at a time after a pause answered with Enter.
#include "utillib/cmdline.h"
#include "utillib/console.h"
#include "utillib/frame.h"
#include "utillib/keyboard.h"

PauseMode pause_mode;

namespace {

const char PAUSE_TEXT[] = "Program paused; press any key to continue...";
// Carriage return, 45 blanks, carriage return.
const char PAUSE_ERASE[] = "\r                                             \r";
static_assert(sizeof PAUSE_ERASE - 1 == 47, "the erase is CR, 45 blanks, CR");

bool is_plain(Key key, uint8_t code) { return !key.extended && key.code == code; }

bool is_f10(Key key) { return key.extended && key.code == SCAN_F10; }

}  // namespace

void reset_pause_mode() {
    pause_mode = PauseMode{};
    pause_mode.tv_check_pending = 1;
}

void count_output_line() {
    if (pause_mode.tv_check_pending) {
        pause_mode.tv_check_pending = 0;
        if (find_switch("TV") != 0) screen_lines = 23;
    }
    if (pause_mode.paging || pause_mode.page_after_space) {
        ++pause_mode.lines_since_pause;
        if (pause_mode.lines_since_pause >= screen_lines - 2) {
            pause_mode.lines_since_pause = 0;
            pause_prompt();
            return;
        }
    }
    pause_mode.just_paused = 0;
}

void poll_pause_key() {
    bool waiting = key_waiting() != 0;
    if (!waiting && !pause_mode.step_after_enter) {
        pause_mode.just_paused = 0;
        return;
    }
    if (waiting) {
        Key key = read_key();
        if (is_plain(key, KEY_ESC) || is_f10(key)) stop_program();
    }
    if (pause_mode.just_paused) {
        pause_mode.just_paused = 0;
        return;
    }
    pause_mode.lines_since_pause = 0;
    pause_prompt();
}

void pause_prompt() {
    pause_mode.just_paused = 1;
    pause_mode.step_after_enter = 0;
    write_error_text(PAUSE_TEXT);
    flush_keyboard();
    Key key = read_key();
    if (is_plain(key, KEY_ENTER)) pause_mode.step_after_enter = 1;
    pause_mode.page_after_space = is_plain(key, KEY_SPACE) ? 1 : 0;
    write_error_text(PAUSE_ERASE);
    if (is_plain(key, KEY_ESC) || is_plain(key, KEY_CTRL_C) || is_f10(key)) stop_program();
}
