// Building the paths of the file wiper in its fixed buffers.
#pragma once

#include <cstddef>

// `directory`, path_separator unless it is empty or ends in one, and `name`
// into `out` of `size` bytes.  1 done; 0 when it does not fit (`out` is then
// unchanged).
int join_path(char* out, size_t size, const char* directory, const char* name);
