// The directory blocks of a run: for each directory the walk visits (the
// starting one, and with /S every one below it), a line end, "Directory: "
// and its path, then the per-file lines of its matching files, each
// through its question and the engine.
#pragma once

#include "wipe_settings.h"

// The walk enters at most this many levels of subdirectories below the
// starting directory.
constexpr int WALK_DEPTH_MAX = 22;

// The blocks of `start` (an absolute path) and, with /S, of every directory
// below it.  A subdirectory below the depth limit, or whose searches would
// not fit a DOS path, stops the run with "Directories too complex".
void handle_directories(FileWipeSettings& settings, const char* start);
