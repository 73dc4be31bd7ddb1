// Drives and their current directories.
#include <cstring>

#include "platform/dos.h"
#include "utillib/console.h"
#include "utillib/frame.h"
#include "utillib/paths.h"

char default_drive() { return static_cast<char>('A' + dos_current_drive()); }

void select_drive(char letter) {
    // DOS ignores a letter that names no drive; so does this for bytes that are no letter.
    if (letter < 'A' || letter > 'Z') return;
    dos_select_drive(static_cast<uint8_t>(letter - 'A'));
}

DosError change_directory(const char* path) { return dos_change_directory(path); }

// Needs room for 67 bytes in the buffer: three for the drive and root, up to 64 for the directory
// with its terminator. On failure it returns 1 and leaves the buffer untouched.
int current_directory_text(char letter, char* buffer) {
    if (letter < 'A' || letter > 'Z') return 1;
    char directory[64];
    // This call counts drives from 1 for A, while selecting a drive counts from 0.
    if (dos_current_directory(static_cast<uint8_t>(letter - 'A' + 1), directory) != DosError::ok) return 1;
    directory[sizeof directory - 1] = '\0';
    buffer[0] = letter;
    buffer[1] = ':';
    buffer[2] = path_separator;
    std::memcpy(buffer + 3, directory, std::strlen(directory) + 1);
    return 0;
}

// Tests a letter by selecting it and asking which drive is now current, then goes back if the
// selection took effect.
int drive_exists(char letter) {
    char current = default_drive();
    if (letter == current) return 1;
    if (letter < 'A' || letter > 'Z') return 0;
    select_drive(letter);
    char now = default_drive();
    if (now != current) select_drive(current);
    return now == letter ? 1 : 0;
}

// Returns 0 for an existing drive; otherwise the program ends in stop_with.
int check_drive(char letter) {
    if (drive_exists(letter)) return 0;
    stop_with("Invalid drive specification");
}
