// The directories of a run and the work done in each: its comment file
// opened (or created), each selected entry listed, commented, edited or
// uncommented, and the file closed (and removed when no live comment is
// left); with /S the same in every directory below, down to the nesting
// limit.
#pragma once

struct NqRun;

// The walk stops before entering a directory this many levels below the
// file spec's directory: 25, or 24 with a command tail of 14 characters or
// more (the command tail takes its room on the same stack as the walk).
int nesting_limit(int command_tail_length);

// The work in `start` (an absolute DOS path of at most DOS_PATH_MAX
// characters), then with /S in every directory below it.  A directory
// nq.settings.depth_limit levels down, or whose comment file or searches would be
// longer paths than DOS takes, stops the run with "Directories too complex"
// and exit code 1.
void visit_directories(NqRun& nq, const char* start);
