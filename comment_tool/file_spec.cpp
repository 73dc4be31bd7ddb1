// Completing the file spec: drive, directory names and wildcards.
#include "file_spec.h"

#include <cstring>

#include "utillib/console.h"
#include "utillib/frame.h"
#include "utillib/paths.h"

namespace {

// Index of the first character of the last name.
int last_name_start(const char* spec) {
    // A colon ends the search as well, so "C:FOO" gives 2. A spec ending in a separator gives its
    // full length, meaning an empty last name.
    int start = static_cast<int>(std::strlen(spec));
    while (start > 0 && spec[start - 1] != path_separator && spec[start - 1] != ':') --start;
    return start;
}

// Appends `text` when it fits the buffer.
void append(char* spec, const char* text) {
    // Text that doesn't fit is left out whole, never cut, and the spec stays as it was. The copy
    // of extra + 1 bytes includes the terminator.
    size_t length = std::strlen(spec);
    size_t extra = std::strlen(text);
    if (length + extra < FILE_SPEC_SIZE) std::memcpy(spec + length, text, extra + 1);
}

bool ends_with_dot_dot(const char* spec) {
    size_t length = std::strlen(spec);
    return length >= 2 && spec[length - 1] == '.' && spec[length - 2] == '.';
}

// Whether the last name (from `start`) may name a directory rather than
// being a pattern.
bool may_be_directory(const char* spec, int start) {
    // Scans from the right. "DOCS" and "DOCS.OLD" may be directories; "*.TXT" and ".TXT" may not.
    int end = static_cast<int>(std::strlen(spec));
    for (int i = end - 1; i >= start; --i) {
        char c = spec[i];
        if (c == '?' || c == '*') return false;
        if (c != '.') continue;
        if (i > start && spec[i - 1] == '.') return true;  // ".."
        if (i == end - 1) continue;                        // a final '.'
        if (i == start) return false;                      // ".TXT"
    }
    return true;
}

// A spec ending in ".." counts as a directory without a search. Otherwise the attribute is read
// after a successful search, since `found` is not filled in before that.
bool names_directory(const char* spec) {
    if (ends_with_dot_dot(spec)) return true;
    FindData found;
    set_dta(&found);
    return find_first(spec, FIND_FILES_AND_DIRS) && (found.attribute & DOS_ATTR_DIRECTORY) != 0;
}

}  // namespace

char resolve_file_spec(const char* spec, char* out, bool wildcards) {
    size_t length = std::strlen(spec);
    if (length >= FILE_SPEC_SIZE) length = FILE_SPEC_SIZE - 1;
    std::memcpy(out, spec, length);
    out[length] = '\0';
    upper_text(out);

    char letter = default_drive();
    bool bare_drive = false;
    if (length >= 2 && out[1] == ':') {
        letter = out[0];
        check_drive(letter);
        bare_drive = length == 2;
    }

    // `length` is still that of the typed spec. "C:" becomes "C:*.*", which keeps the drive's
    // current directory.
    if (length == 0 || bare_drive || out[length - 1] == path_separator) append(out, "*.*");

    int start = last_name_start(out);
    if (may_be_directory(out, start) && names_directory(out)) {
        char tail[3] = {path_separator, '\0', '\0'};
        append(out, tail);
        append(out, "*.*");
        // The last name is now the appended pattern: "C:\DOCS" has become "C:\DOCS\*.*" and start
        // goes from 3 to 8. The wildcard step below would otherwise look at the directory's name.
        start = last_name_start(out);
    }

    if (wildcards) {
        if (std::strchr(out + start, '.') == nullptr) {
            append(out, ".*");
        } else if (out[start] == '.') {
            size_t end = std::strlen(out);
            if (end + 1 < FILE_SPEC_SIZE) {
                // Makes room for the '*' by moving the last name and its terminator one place
                // right, so ".TXT" becomes "*.TXT". The test above keeps one byte free for this.
                std::memmove(out + start + 1, out + start, end - static_cast<size_t>(start) + 1);
                out[start] = '*';
            }
        }
    }
    return letter;
}
