// The settings of one NQ run: the modes read from the switches and the
// comment words, the drive and name pattern of the file spec, and the
// count of entries handled.
#pragma once

#include <cstdint>

// Longest comment a record holds.
constexpr int COMMENT_CHARS = 65;

struct RunSettings {
    uint16_t ascii_screen;                 // /N: the editor draws with ASCII and ANSI sequences
    uint16_t long_form;                    // /L: no size, date and time; the whole comment
    uint16_t edit_mode;                    // /E, or comment words: add or change comments
    uint16_t delete_mode;                  // /D: erase comments
    uint16_t pack_mode;                    // /PACK: compact the comment files
    uint16_t with_subdirs;                 // /S: every directory below as well
    uint16_t only_commented;               // /C: only entries that have a comment
    uint16_t listing;                      // none of /E, /D, /PACK
    uint16_t comment_words;                // the comment came from the command line
    uint16_t entry_count;                  // entries listed, or comments added or erased
    char drive_letter;                     // the drive of the file spec
    char name_part[160];                   // the name pattern searched in each directory
    char comment_text[COMMENT_CHARS + 1];  // the comment words, joined
    int16_t depth_limit;                   // the walk stops before entering this depth
};

// Reads the switches and the comment words into `settings` (the /P setting
// goes to the pause count).  Precedence: /PACK over /E and /D, /E over /D,
// and comment words over all three.
void read_run_settings(RunSettings& settings);

// The full-screen editor is in use: edit mode without comment words.
inline bool in_full_screen_editor(const RunSettings& settings) { return settings.edit_mode && !settings.comment_words; }
