// Building the paths of the file wiper.
#include "file_wiper/path_join.h"

#include <cstring>

#include "utillib/frame.h"

// Joins a directory and a name with a separator where one is needed, measuring the result before
// it writes anything.
int join_path(char* out, size_t size, const char* directory, const char* name) {
    size_t dir_length = std::strlen(directory);
    size_t name_length = std::strlen(name);
    bool separator = dir_length != 0 && directory[dir_length - 1] != path_separator;
    size_t total = dir_length + (separator ? 1 : 0) + name_length;
    if (total + 1 > size) {
        return 0;
    }
    // memmove allows `directory` to be `out` itself; `name` must not overlap `out`.
    std::memmove(out, directory, dir_length);
    size_t at = dir_length;
    if (separator) {
        out[at++] = path_separator;
    }
    std::memcpy(out + at, name, name_length + 1);
    return 1;
}
