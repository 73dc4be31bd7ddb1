// Completing RX's file spec and turning its name part into a pattern.
#include "file_spec.h"

#include <cstring>

#include "utillib/console.h"
#include "utillib/frame.h"
#include "utillib/paths.h"

namespace {

// The spec being completed, with its length checked on every addition.
struct SpecText {
    char* text;
    int length;
};

// All or nothing: on false the text is unchanged. The terminator is copied with the piece, so
// `length` reaches 135 at most: 132 characters and "*.*" fit, 133 do not.
bool append(SpecText* spec, const char* piece) {
    int piece_length = static_cast<int>(std::strlen(piece));
    if (spec->length + piece_length >= RX_SPEC_SIZE) return false;
    std::memcpy(spec->text + spec->length, piece, static_cast<size_t>(piece_length) + 1);
    spec->length += piece_length;
    return true;
}

bool insert_char(SpecText* spec, int at, char c) {
    if (spec->length + 1 >= RX_SPEC_SIZE) return false;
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

// A plain name holds no wildcard and does not begin with a '.' of its own:
// it may name a directory.  ".." and a name ending in ".." count as plain.
bool last_name_is_plain(const SpecText& spec) {
    int start = last_name_start(spec);
    // Scanned from the end: "READ.ME" is plain because its '.' has a name before it, while ".TXT"
    // reaches a '.' at the start and is a pattern.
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
    // Static: the search record stays the current one after the call.
    static FindData found;
    std::memset(&found, 0, sizeof found);
    set_dta(&found);
    // The search also finds plain files, so the attribute decides.
    return find_first(spec, FIND_FILES_AND_DIRS) != 0 && (found.attribute & DOS_ATTR_DIRECTORY) != 0;
}

// Moves `*text` past what it used, but not past a '.' that stops it or characters beyond `width`;
// make_name_pattern goes on from there.
void fill_field(const char** text, uint8_t* field, int width, bool stop_at_dot) {
    int i = 0;
    while (i < width) {
        char c = **text;
        if (c == '\0' || (stop_at_dot && c == '.')) break;
        ++*text;
        if (c == '*') {
            while (i < width) field[i++] = '?';
            break;
        }
        upper_char(&c);
        field[i++] = static_cast<uint8_t>(c);
    }
    while (i < width) field[i++] = ' ';
}

}  // namespace

int resolve_spec(const char* spec, char* out, char* letter) {
    out[0] = '\0';
    SpecText text = {out, 0};
    if (!append(&text, spec)) {
        out[0] = '\0';
        return 1;
    }
    upper_text(out);

    bool drive_alone = false;
    if (text.length >= 2 && out[1] == ':') {
        check_drive(out[0]);
        *letter = out[0];
        drive_alone = text.length == 2;
    } else {
        *letter = default_drive();
    }

    bool ok = true;
    // "" becomes "*.*" and "A:" becomes "A:*.*". The wildcards also keep the next step from
    // searching the disk for this text.
    if (drive_alone || text.length == 0 || out[text.length - 1] == path_separator) ok = append(&text, "*.*");

    // A text ending in ".." is taken as a directory without a search; "\DOCS" is looked up and, if
    // found, becomes "\DOCS\*.*". This must come before ".*" is added, or the directory's name
    // would be read as a pattern.
    if (ok && last_name_is_plain(text) && (ends_with_two_dots(text) || names_directory(out))) {
        const char separator[2] = {path_separator, '\0'};
        ok = append(&text, separator) && append(&text, "*.*");
    }

    if (ok) {
        int start = last_name_start(text);
        // "README" becomes "README.*", so that it matches with any extension.
        if (std::memchr(out + start, '.', static_cast<size_t>(text.length - start)) == nullptr)
            ok = append(&text, ".*");
    }

    if (ok) {
        int start = last_name_start(text);
        // The step before made sure of a '.', so strrchr finds one; ".TXT" becomes "*.TXT".
        const char* last_dot = std::strrchr(out + start, '.');
        if (last_dot == out + start) ok = insert_char(&text, start, '*');
    }

    if (!ok) {
        out[0] = '\0';
        return 1;
    }
    return 0;
}

void make_name_pattern(const char* name, uint8_t pattern[NAME_FORM_BYTES]) {
    const char* rest = name;
    fill_field(&rest, pattern, 8, true);
    const char* dot = std::strchr(rest, '.');
    if (dot == nullptr) {
        std::memset(pattern + 8, ' ', 3);
        return;
    }
    rest = dot + 1;
    fill_field(&rest, pattern + 8, 3, false);
}

// '?' also matches the blanks that pad a short name. rx_main sets pattern[0] to '?' because erased
// entries have E5h there, not their first letter.
int name_matches(const uint8_t pattern[NAME_FORM_BYTES], const uint8_t* name) {
    for (int i = 0; i < NAME_FORM_BYTES; ++i)
        if (pattern[i] != '?' && pattern[i] != name[i]) return 0;
    return 1;
}
