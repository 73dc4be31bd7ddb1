// The directory walk of NQ and SX: a directory and, with /S, every
// directory below it, depth-first; each directory's own work is done before
// its subdirectories, and each subdirectory with everything below it before
// the next, in the order DOS finds them.
//
// The walk never passes a directory over and never builds a path longer
// than DOS takes: a subdirectory deeper than the program's limit, or whose
// path, or whose own searches and files, would not fit DOS_PATH_MAX
// characters, stops the run with "Directories too complex" and exit code 1.
// What the program does in a directory, and how deep it may go, is the
// program's: the walk only finds the directories.
#pragma once

#include <cstddef>

struct DirectoryWalk {
    // The program's work in one directory, an absolute path that ends with
    // no separator (but a root).  It may search with its own FindData.
    // `context` is the walk's own, below.
    void (*visit)(void* context, const char* directory);
    bool subdirectories;  // /S: the directories below the start are visited too
    int deepest;          // the deepest level below the start that may be entered
    // The characters that the visit adds to a directory's path after its
    // separator (the longest name it searches for or opens there).
    size_t own_path_room;
    // Called when the search for a directory's subdirectories fails (a disk
    // error: search_failed); it reports it, and may stop the run.  When it
    // returns, the walk goes on after that directory.
    void (*unreadable)(void* context, const char* directory);
    // What the program's walk keeps from one directory to the next, given
    // to visit and unreadable.
    void* context;
};

// Visits `start` (level 0) and, with subdirectories, every directory below
// it.  The start itself is not checked against the limits.
void walk_directories(const char* start, const DirectoryWalk& walk);

// 1 when `directory`, a separator unless it ends with one, and `room` more
// characters are at most DOS_PATH_MAX characters; else 0.
int directory_fits(const char* directory, size_t room);

// A line end, "Directories too complex" and a line end, exit_code 1, and
// the end of the run through stop_program.
[[noreturn]] void stop_too_complex();
