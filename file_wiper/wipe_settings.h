// The file wiper's run-wide settings and transfer state: made by the run,
// filled from the command line, and passed by reference to the directory
// walk and the wipe engine.
#pragma once

#include <cstdint>

#include "utillib/disk.h"
#include "utillib/paths.h"

struct FileWipeSettings {
    char name_pattern[FULL_PATH_SIZE];  // name part of the file spec: "*.DOC", or a single name
    uint16_t buffer_size;               // bytes of the transfer buffer: the largest chunk of a pass
    uint8_t subdirectories;             // /S
    uint8_t wipe;                       // 1 unless /N (delete-only mode)
    uint32_t remaining;                 // bytes still to write or read in the current pass
    uint8_t* buffer;                    // the transfer buffer
    uint8_t wipe_value;                 // as in WipePlan
    uint8_t confirm_each;               // ask before each file
    int16_t repeat_count;               // as in WipePlan
    DriveParams drive_layout;           // layout of the drive being worked on
    uint8_t log;                        // /LOG: output laid out for a log
    char current_name[13];              // name of the file being handled, as found
    uint8_t government;                 // as in WipePlan
};

// Empties the settings (everything 0, no buffer), as at the start of a run.
void reset_wipe_settings(FileWipeSettings& settings);

// 1 when the name pattern holds a '*' or '?'.
int pattern_has_wildcards(const FileWipeSettings& settings);
