// The directory walk of /S: each directory's own entries first, then each
// subdirectory with everything below it, down to the nesting limit.
#pragma once

// The walk stops before entering a directory this many levels below the
// file spec's directory: 25, or 24 with a command tail of 14 characters or
// more (on DOS the tail took its room on the same stack as the walk).
int nesting_limit(int command_tail_length);

// process_directory of `dir`, then with /S every directory below it.
// `depth` counts the levels below the file spec's directory.  A directory
// too deep for the limit, or whose comment file or searches would be
// longer paths than DOS takes, stops the run with "Directories too
// complex" and exit code 1.
void visit_directory(const char* dir, int depth);
