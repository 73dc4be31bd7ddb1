// Drives, paths and the thin DOS file services of the utilities.
//
// DOS names: an optional drive letter and ':', names separated by
// path_separator, and a name of up to 8 characters with an extension of up
// to 3, where '?' and '*' are wildcards of the directory search.  The file
// services report DOS's result and never print.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/dos.h"

// The 43-byte record of a directory search (the disk transfer area):
// attribute at 21, time at 22 (hour * 2048 + minute * 32 + seconds / 2),
// date at 24 ((year - 1980) * 512 + month * 32 + day), size at 26, the name
// "NAME.EXT" at 30.  Bytes 0-20 keep the state of the search.
using FindData = DosFindData;

// Attribute masks of find_first.
// One known file, hidden and system files included:
constexpr uint8_t FIND_FILES = DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM;
// Listing or walking a directory:
constexpr uint8_t FIND_FILES_AND_DIRS = FIND_FILES | DOS_ATTR_DIRECTORY;

// Buffer sizes.
constexpr int CURRENT_DIRECTORY_SIZE = 67;                // "C:\" and DOS's 63 characters, zero-terminated
constexpr int DOS_PATH_MAX = CURRENT_DIRECTORY_SIZE - 1;  // the longest path DOS works in
constexpr int DOS_PATH_SIZE = DOS_PATH_MAX + 1;
constexpr int FULL_PATH_MAX = 89;  // longest result of full_path
constexpr int FULL_PATH_SIZE = FULL_PATH_MAX + 1;

// ---- Drives and the current directory ----
char default_drive();                                       // the current drive's letter (DOS 19h)
void select_drive(char letter);                             // DOS 0Eh; a letter with no drive is ignored
[[nodiscard]] DosError change_directory(const char* path);  // DOS 3Bh: 0 or the DOS error
// The drive's current directory as letter, ':', path_separator and what DOS
// 47h gives, into a buffer of CURRENT_DIRECTORY_SIZE bytes.  0 done, 1 when
// DOS gave none.
[[nodiscard]] int current_directory_text(char letter, char* buffer);
// 1 when the upper-case letter names a drive, else 0; the current drive is
// the same afterwards.
int drive_exists(char letter);
// As drive_exists, but a missing drive writes "Invalid drive specification",
// sets exit_code to 1 and stops the program.  Otherwise 0.
int check_drive(char letter);

// ---- Paths ----

// Cuts `path` after its last path_separator or ':' (the directory part keeps
// it, and is empty when there is none); `name` receives what followed, or
// "*.*" when nothing did.  0 done; 1 when the name part does not fit the
// `name_size` bytes of `name` (the path is then unchanged and name empty).
[[nodiscard]] int split_file_spec(char* path, char* name, int name_size);

// `directory`, path_separator unless it is empty or ends with one, and
// `name`, into `out` of `size` bytes.  0 done; 1 when that does not fit
// (`out` is then unchanged).  `out` may be `directory` itself.
[[nodiscard]] int join_path(char* out, size_t size, const char* directory, const char* name);

// Turns `path` (upper-cased first) into an absolute path: drive letter, ':',
// separator, names, no "." or "..", no trailing separator but for a root.  A
// drive that does not exist is replaced by the current drive.  The buffer
// must hold FULL_PATH_SIZE bytes.  On failure the path is only upper-cased.
enum class FullPath : uint8_t {
    done = 0,
    no_current_directory = 1,  // DOS cannot give the drive's current directory
    too_long = 2,              // the result would be longer than FULL_PATH_MAX
};
[[nodiscard]] FullPath full_path(char* path);

// ---- File services ----
void set_dta(FindData* data);                                        // DOS 1Ah
[[nodiscard]] int find_first(const char* spec, uint8_t attributes);  // DOS 4Eh: 1 found, 0 none
[[nodiscard]] int find_next();                                       // DOS 4Fh: 1 found, 0 none
// After a find_first or find_next that gave 0: 1 when the search failed (a
// disk error through the critical-error path: the directory could not be
// read), 0 when it only found no more entries (or no such path or name).
int search_failed();
[[nodiscard]] DosError open_handle_rw(uint16_t* handle, const char* name);                    // DOS 3Dh, read and write
[[nodiscard]] DosError create_handle(uint16_t* handle, const char* name, uint8_t attribute);  // DOS 3Ch
[[nodiscard]] DosError close_handle(uint16_t handle);                                         // DOS 3Eh
// DOS 3Fh: 0 with *done set (short at the end of the file), or 1 with *done 0.
[[nodiscard]] uint16_t read_handle(uint16_t handle, void* buffer, uint16_t count, uint16_t* done);
// DOS 42h: the new position; failure is not reported.
uint32_t seek_handle(uint16_t handle, uint8_t method, int32_t offset);
[[nodiscard]] DosError delete_file(const char* name);  // DOS 41h
