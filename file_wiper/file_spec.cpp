// Completing the typed file spec.
#include "file_spec.h"

#include <cstring>

#include "utillib/console.h"
#include "utillib/frame.h"
#include "utillib/paths.h"

namespace {

// Appends `tail` to the text in `buffer` when it fits FULL_PATH_MAX; 0 when not.
int append_fitting(char* buffer, const char* tail) {
    size_t length = std::strlen(buffer);
    size_t extra = std::strlen(tail);
    if (length + extra > FULL_PATH_MAX) {
        return 0;
    }
    std::memcpy(buffer + length, tail, extra + 1);
    return 1;
}

// The scan of the last component from its end: 1 when the spec may name a
// directory, 0 when it is a pattern or a name.
int may_name_directory(const char* spec) {
    int length = static_cast<int>(std::strlen(spec));
    int start = length;
    while (start > 0 && spec[start - 1] != path_separator && spec[start - 1] != ':') {
        --start;
    }
    for (int i = length - 1; i >= start; --i) {
        char c = spec[i];
        if (c == '*' || c == '?') {
            return 0;
        }
        if (c != '.') {
            continue;
        }
        if (i == length - 1) {
            continue;
        }
        if (spec[i + 1] == '.') {
            return 1;
        }
        if (i == start) {
            return 0;
        }
    }
    return 1;
}

int ends_with(const char* text, const char* tail) {
    size_t length = std::strlen(text);
    size_t tail_length = std::strlen(tail);
    return length >= tail_length && std::strcmp(text + length - tail_length, tail) == 0;
}

// 1 when a DOS search finds `spec` as a directory.
int names_directory(const char* spec) {
    if (ends_with(spec, "..")) {
        return 1;
    }
    FindData data;
    std::memset(&data, 0, sizeof data);
    set_dta(&data);
    return find_first(spec, FIND_FILES_AND_DIRS) && (data.attribute & DOS_ATTR_DIRECTORY) != 0;
}

}  // namespace

char normalise_file_spec(const char* spec, char* buffer, int* fits) {
    *fits = 1;
    size_t length = std::strlen(spec);
    char letter = default_drive();
    bool bare_drive = false;
    if (length >= 2 && spec[1] == ':') {
        letter = spec[0];
        upper_char(&letter);
        check_drive(letter);
        bare_drive = length == 2;
    }
    if (length > FULL_PATH_MAX) {
        *fits = 0;
        buffer[0] = '\0';
        return letter;
    }
    std::memcpy(buffer, spec, length + 1);
    upper_text(buffer);

    int completed = 1;
    if (length == 0 || bare_drive || buffer[length - 1] == path_separator) {
        completed = append_fitting(buffer, "*.*");
    } else if (may_name_directory(buffer) && names_directory(buffer)) {
        char tail[5] = {path_separator, '*', '.', '*', '\0'};
        completed = append_fitting(buffer, tail);
    }
    if (!completed) {
        *fits = 0;
        buffer[0] = '\0';
    }
    return letter;
}

int typed_all_files(const char* typed) { return ends_with(typed, "*.*"); }
