// The walk over the directories of a run: each directory's block of
// per-file lines, its matching files through the questions and the engine,
// and with /S its subdirectories, depth-first in the order DOS finds them.
#pragma once

// The walk enters at most this many levels of subdirectories below the
// starting directory.
constexpr int WALK_DEPTH_MAX = 22;

// Writes a line end, "Directory: " and `path` (an absolute path), then
// handles its matching files and, with /S, its subdirectories.  `depth` is
// the number of levels below the starting directory (0 for it).
void handle_directory(const char* path, int depth);

// Every file of `path` that matches the name pattern, through its question
// and the engine.
void handle_matching_files(const char* path);

// handle_directory for each subdirectory of `path`.
void handle_subdirectories(const char* path, int depth);
