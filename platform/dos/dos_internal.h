// The inside of the DOS layer: what its files share.
#pragma once

#include <cstdint>
#include <string>

#include "drives/drive.h"

// A DOS call's result from a drive's answer: DRIVE_CRITICAL becomes the
// critical-error result (the function word with the utilities' handler
// installed, error 13 without it), anything else stays.
DosError dos_result(uint16_t function_word, DosError code);

// Every DOS service but console output begins here: console output the
// program wrote before goes out when it is due (console_send_due).
void dos_enter();

// What the last component of a path must be.
enum class LastPart {
    Name,       // a file name without wildcards
    Pattern,    // a search pattern; the path is its directory
    Directory,  // a directory ("." and ".." allowed)
};

struct DosPath {
    int drive = 0;  // 0 = A
    Drive* target = nullptr;
    std::string path;  // canonical: "\", "\DIR", "\DIR\NAME.EXT"
    char pattern[11];  // LastPart::Pattern: the 11-byte form of the last component
};

// Resolves a DOS path against the drive's current directory.  Errors:
// 3 for a missing or bad drive, a bad or too long name, a path over 63
// characters or above the root; 2 for wildcards in a file name.
DosError resolve_dos_path(const char* text, LastPart kind, DosPath* out);

// The drive a call names by number: 0 = the current drive, 1 = A.
// nullptr when no drive has that number.
Drive* drive_by_number(uint8_t number, int* index);

// Sets the DOS layer up fresh (handles 0-4 open, no files, every current
// directory at its root, the current drive, no searches, no handler).
void dos_reset(int current_drive);
void dos_reset_files();
void dos_reset_searches();
void dos_reset_paths(int current_drive);

// A run ended by the break, as a Unix shell reports one ended by SIGINT.
constexpr uint8_t BREAK_EXIT_STATUS = 130;

// Ends the program the way DOS's break check does ("^C" shown), with
// dos_break_status().
[[noreturn]] void dos_break_exit();
// The status of a run the break ended: 130, or the registered exit code
// when that is larger, so that a script never takes the break for success.
uint8_t dos_break_status();
