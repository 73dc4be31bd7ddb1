// Keyboard, yes/no questions and the pause mode of long listings.
#pragma once

#include <cstdint>

// A key: the character with extended 0, or for a key that DOS gives as 00h
// and a second byte (function and cursor keys) that scan code with extended 1.
struct Key {
    uint8_t code;
    uint8_t extended;
};

constexpr uint8_t KEY_CTRL_C = 3;
constexpr uint8_t KEY_BACKSPACE = 8;
constexpr uint8_t KEY_ENTER = 13;
constexpr uint8_t KEY_ESC = 27;
constexpr uint8_t KEY_SPACE = 32;
constexpr uint8_t SCAN_F10 = 0x44;  // extended

Key read_key();  // DOS 07h, no echo; a 00h is followed by the scan code
// read_key for a key of a line read until Enter: from a pipe or a file a
// line feed (or CR LF) is Enter, as a Unix text answer ends its line.
Key read_line_key();
int key_waiting();      // DOS 0Bh: 1 when a key is waiting
void flush_keyboard();  // DOS 0Ch with 06h/FFh: discard type-ahead

// Reads one key after discarding type-ahead and echoes it upper-cased:
// 2 for Y, 1 for N, 0 for any other key.  Ctrl-C or an extended key writes a
// line end and stops the program with exit_code unchanged.
int ask_yes_no();

// The pause count; one per program, set up fresh by reset_pause_mode.
struct PauseMode {
    uint16_t paging;            // /P in force
    uint16_t page_after_space;  // the last pause was answered with Space
    uint16_t step_after_enter;  // the last pause was answered with Enter
    uint16_t just_paused;       // set by pause_prompt, cleared by the next line or poll that does not pause
    uint8_t lines_since_pause;
    uint16_t tv_check_pending;  // 1 at start: the first counted line looks for /TV
};
extern PauseMode pause_mode;
void reset_pause_mode();

// Counts one output line; pauses after screen_lines - 2 lines when paging.
void count_output_line();
// After each entry of a listing: a key pressed pauses it (Esc or F10 ends
// the program), and after a pause answered with Enter it pauses again.
void poll_pause_key();
// "Program paused; press any key to continue..." on standard error and one
// key: Esc, Ctrl-C or F10 ends the program, any other key goes on.
void pause_prompt();
