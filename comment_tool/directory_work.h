// The work done in one directory: its comment file opened (or created),
// each selected entry listed, commented, edited or uncommented, and the
// file closed (and removed when no live comment is left).
#pragma once

// `dir` is an absolute DOS path of at most DIR_PATH_MAX characters.
void process_directory(const char* dir);
