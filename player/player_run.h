// The player's run: the flags that start and end it, and its way out.
#pragma once

#include <cstdint>

struct RunState {
    bool quit_flag;     // the main loop stops when set
    bool show_running;  // a show is loaded and its handler installed
    uint8_t exit_code;  // the main loop's end: 0, or 1 once a fatal message is up
};

RunState& run_state();

// The player's entry, after the host machine has started.
int player_main(int argc, char** argv);

// Refresh, event, dispatch until quit_flag is set; then the end with
// exit_code.
[[noreturn]] void run_main_loop();

// Resets the video mode, puts DOS's break checking back and ends the
// program with `code`.
[[noreturn]] void restore_and_exit(uint8_t code);

// Writes a NUL-terminated text to standard output (DOS 40h, handle 1).
void write_stdout(const char* text);
