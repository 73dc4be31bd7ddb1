// Completing a typed file spec: drive, directory names and wildcards.
#include "utillib/file_spec.h"

#include <cstring>

#include "utillib/console.h"
#include "utillib/frame.h"
#include "utillib/paths.h"

namespace {

// The text being completed, its length checked on every addition.
struct SpecText {
    char* text;
    int length;
    int longest;
};

[[nodiscard]] bool append(SpecText* spec, const char* piece) {
    int piece_length = static_cast<int>(std::strlen(piece));
    if (spec->length + piece_length > spec->longest) return false;
    std::memcpy(spec->text + spec->length, piece, static_cast<size_t>(piece_length) + 1);
    spec->length += piece_length;
    return true;
}

[[nodiscard]] bool insert_char(SpecText* spec, int at, char c) {
    if (spec->length + 1 > spec->longest) return false;
    std::memmove(spec->text + at + 1, spec->text + at, static_cast<size_t>(spec->length - at) + 1);
    spec->text[at] = c;
    ++spec->length;
    return true;
}

// Where the last name begins: after the last path separator or ':'.
int last_name_start(const SpecText& spec) {
    int start = spec.length;
    while (start > 0 && spec.text[start - 1] != path_separator && spec.text[start - 1] != ':') --start;
    return start;
}

// A last name that may name a directory: no wildcard, and no '.' of its own
// at its start.  ".." and a name ending in ".." count as such.
bool may_name_directory(const SpecText& spec) {
    int start = last_name_start(spec);
    for (int k = spec.length - 1; k >= start; --k) {
        char c = spec.text[k];
        if (c == '?' || c == '*') return false;
        if (c != '.') continue;
        if (k == spec.length - 1) continue;
        if (spec.text[k + 1] == '.') return true;
        if (k == start) return false;
    }
    return true;
}

bool ends_with_two_dots(const SpecText& spec) {
    return spec.length >= 2 && spec.text[spec.length - 1] == '.' && spec.text[spec.length - 2] == '.';
}

bool names_directory(const char* spec) {
    // Static: the disk transfer area stays a live record after the call.
    static FindData found;
    std::memset(&found, 0, sizeof found);
    set_dta(&found);
    return find_first(spec, FIND_FILES_AND_DIRS) != 0 && (found.attribute & DOS_ATTR_DIRECTORY) != 0;
}

[[nodiscard]] bool complete_name(SpecText* text, SpecWildcards wildcards) {
    int start = last_name_start(*text);
    if (std::strchr(text->text + start, '.') == nullptr) {
        if (!append(text, ".*")) return false;
        if (wildcards == SpecWildcards::leading_dot) return true;
    }
    const char* name = text->text + start;
    bool star = wildcards == SpecWildcards::leading_dot ? name[0] == '.' : std::strrchr(name, '.') == name;
    return !star || insert_char(text, start, '*');
}

}  // namespace

FileSpec complete_file_spec(const char* typed, SpecWildcards wildcards, int longest) {
    FileSpec spec{};
    if (longest > FILE_SPEC_SIZE - 1) longest = FILE_SPEC_SIZE - 1;
    size_t length = std::strlen(typed);
    spec.drive = default_drive();
    bool bare_drive = false;
    if (length >= 2 && typed[1] == ':') {
        spec.drive = typed[0];
        upper_char(&spec.drive);
        check_drive(spec.drive);
        bare_drive = length == 2;
    }

    SpecText text = {spec.text, 0, longest};
    bool fits = append(&text, typed);
    if (fits) {
        upper_text(spec.text);
        if (bare_drive || text.length == 0 || spec.text[text.length - 1] == path_separator) {
            fits = append(&text, "*.*");
        } else if (may_name_directory(text) && (ends_with_two_dots(text) || names_directory(spec.text))) {
            const char tail[5] = {path_separator, '*', '.', '*', '\0'};
            fits = append(&text, tail);
        }
    }
    if (fits && wildcards != SpecWildcards::none) fits = complete_name(&text, wildcards);
    if (!fits) spec.text[0] = '\0';
    spec.fits = fits;
    return spec;
}
