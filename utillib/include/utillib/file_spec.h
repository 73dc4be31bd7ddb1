// The file spec a utility was given, completed into the spec it searches:
// the drive checked, "*.*" where only a drive or a directory was named, and
// for the programs that list by pattern an extension or a name added.  It
// does not cut the spec into its directory and name (split_file_spec in
// paths.h) nor turn the name into a directory-form pattern.
#pragma once

// Room for a completed spec: DOS's 126-character command tail holds the
// longest word, and completion adds at most 7 characters ("\*.*", then
// ".*" or a '*').
constexpr int FILE_SPEC_SIZE = 160;

// What completion does to the last name once directories are completed.
enum class SpecWildcards {
    none,              // nothing more (SX)
    leading_dot,       // ".*" after a name without '.', '*' before a name that begins with '.' (NQ)
    lone_leading_dot,  // ".*" after a name without '.', '*' before a name whose one '.' begins it (RX)
};

struct FileSpec {
    char text[FILE_SPEC_SIZE];  // the completed spec, upper case; empty when it does not fit
    char drive;                 // the drive letter the spec names, else the current drive
    bool fits;                  // false when the completed spec is longer than `longest`
};

// Completes `typed`: upper-cased; "*.*" after an empty spec, a bare drive or
// a trailing separator; a separator and "*.*" after a last name that names a
// directory (".." and a name ending in ".." always do; a name with a
// wildcard, or one that begins with its only '.', never does); then
// `wildcards`.  A drive letter that names no drive stops the run with
// "Invalid drive specification".  `longest` (at most FILE_SPEC_SIZE - 1)
// bounds the completed text.
[[nodiscard]] FileSpec complete_file_spec(const char* typed, SpecWildcards wildcards, int longest = FILE_SPEC_SIZE - 1);
