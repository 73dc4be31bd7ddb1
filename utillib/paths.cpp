// Cutting a file spec into directory and name, joining a directory and a
// name, and making a path absolute.
#include <cstring>

#include "utillib/console.h"
#include "utillib/frame.h"
#include "utillib/paths.h"

int split_file_spec(char* path, char* name, int name_size) {
    int length = static_cast<int>(std::strlen(path));
    int cut = length;
    while (cut > 0 && path[cut - 1] != path_separator && path[cut - 1] != ':') --cut;
    const char* name_part = path + cut;
    if (*name_part == '\0') name_part = "*.*";
    int name_length = static_cast<int>(std::strlen(name_part));
    if (name_size <= name_length) {
        if (name_size > 0) name[0] = '\0';
        return 1;
    }
    std::memcpy(name, name_part, static_cast<size_t>(name_length) + 1);
    path[cut] = '\0';
    return 0;
}

int join_path(char* out, size_t size, const char* directory, const char* name) {
    size_t dir_length = std::strlen(directory);
    size_t name_length = std::strlen(name);
    bool separator = dir_length != 0 && directory[dir_length - 1] != path_separator;
    size_t total = dir_length + (separator ? 1 : 0) + name_length;
    if (total + 1 > size) return 1;
    std::memmove(out, directory, dir_length);
    size_t at = dir_length;
    if (separator) out[at++] = path_separator;
    std::memcpy(out + at, name, name_length + 1);
    return 0;
}

namespace {

// The path being built: room for a current directory and every name of the
// longest path a caller can give, checked on each append.
constexpr int BUILD_SIZE = 256;

struct PathBuild {
    char text[BUILD_SIZE];
    int length;
};

bool append_char(PathBuild* build, char c) {
    if (build->length + 1 >= BUILD_SIZE) return false;
    build->text[build->length++] = c;
    build->text[build->length] = '\0';
    return true;
}

// Removes the last name, back to and keeping the separator before it; the
// root stays the root.
void remove_last_name(PathBuild* build) {
    if (build->length <= 3) return;
    int end = build->length - 1;  // the separator after the last name
    while (end > 3 && build->text[end - 1] != path_separator) --end;
    build->length = end;
    build->text[end] = '\0';
}

}  // namespace

FullPath full_path(char* path) {
    upper_text(path);
    const char* rest = path;
    char letter = default_drive();
    if (path[0] != '\0' && path[1] == ':') {
        if (drive_exists(path[0])) letter = path[0];
        rest = path + 2;
    }

    PathBuild build;
    char directory[CURRENT_DIRECTORY_SIZE];
    if (current_directory_text(letter, directory) != 0) return FullPath::no_current_directory;
    upper_text(directory);
    std::memcpy(build.text, directory, std::strlen(directory) + 1);
    build.length = static_cast<int>(std::strlen(build.text));
    if (build.text[build.length - 1] != path_separator) append_char(&build, path_separator);

    if (*rest == path_separator) {
        build.length = 3;
        build.text[3] = '\0';
        ++rest;
    }

    while (*rest != '\0') {
        if (*rest == path_separator) {
            ++rest;
        } else if (rest[0] == '.' && rest[1] == '.') {
            remove_last_name(&build);
            rest += 2;
        } else if (rest[0] == '.') {
            ++rest;
        } else {
            while (*rest != '\0' && *rest != path_separator)
                if (!append_char(&build, *rest++)) return FullPath::too_long;
            if (!append_char(&build, path_separator)) return FullPath::too_long;
        }
    }

    if (build.length > 3 && build.text[build.length - 1] == path_separator) build.text[--build.length] = '\0';
    if (build.length > FULL_PATH_MAX) return FullPath::too_long;
    std::memcpy(path, build.text, static_cast<size_t>(build.length) + 1);
    return FullPath::done;
}
