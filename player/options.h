// The player's command line: an optional show name and the options.
#pragma once

#include <cstdint>

constexpr int SHOW_NAME_CHARS = 50;

struct PlayerOptions {
    char show_name[SHOW_NAME_CHARS + 5];  // room for ".pvx" and the NUL
    char screen_letter;                   // 0 (none), 'e' or 's'
    bool macros_wanted;
    uint8_t xlate_table[256];
    bool xlate_on;
    uint16_t pool_limit_kb;
};

enum class OptionsResult { Ok, UnknownOption, BadXlate, BadMem };

// The player's options.
PlayerOptions& player_options();
void options_reset(PlayerOptions* options);

// Reads the arguments (argv[1] on) in order.  Stops at the first bad one.
[[nodiscard]] OptionsResult parse_command_line(int argc, char** argv, PlayerOptions* options);

// The text written to standard output for a failed command line.
const char* options_error_text(OptionsResult result);
