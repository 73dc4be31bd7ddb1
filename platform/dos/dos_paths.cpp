// Drives, current directories and the resolution of DOS paths.
#include <cstring>
#include <vector>

#include "dos/dos_internal.h"
#include "drives/dos_names.h"
#include "platform/dos.h"

namespace {

constexpr int DRIVE_COUNT = 26;
constexpr size_t PATH_LIMIT = 63;  // characters after "D:\"

struct PathState {
    // Counted from 0 for A, so 2 is C.
    int current_drive = 2;
    std::string current_dir[DRIVE_COUNT];  // canonical, "\" for the root
};
PathState state;

char upper_ascii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool is_separator(char c) { return c == '\\' || c == '/'; }

// Parts "DIR" and "SUB" give "\DIR\SUB"; no parts give "\", so the result is never empty and
// starts with a backslash.
std::string join(const std::vector<std::string>& parts) {
    if (parts.empty()) return "\\";
    std::string out;
    for (const std::string& p : parts) {
        out.push_back('\\');
        out.append(p);
    }
    return out;
}

}  // namespace

void dos_reset_paths(int current_drive) {
    state.current_drive = current_drive;
    for (std::string& dir : state.current_dir) dir.assign(1, '\\');
}

// Here 0 means the current drive and 1 is A, so 3 gives index 2, which is C. A number out of range
// gives nullptr and leaves `index` unwritten.
Drive* drive_by_number(uint8_t number, int* index) {
    int drive = number == 0 ? state.current_drive : number - 1;
    if (drive < 0 || drive >= DRIVE_COUNT) return nullptr;
    if (index) *index = drive;
    return drive_at(drive);
}

// Works on the text alone: the drive must exist, but no directory is looked up, so callers find
// out from the drive whether the path is there. `drive`, `target` and `path` are written only on
// success; `pattern` may be written before a later failure.
DosError resolve_dos_path(const char* text, LastPart kind, DosPath* out) {
    if (!text) return DosError::path_not_found;
    std::string path;
    for (const char* p = text; *p; p++) {
        // Bounds the copy of an endless string; the DOS limit is checked at the end, once "." and
        // ".." are gone.
        if (path.size() > 512) return DosError::path_not_found;
        path += upper_ascii(*p);
    }
    size_t i = 0;
    int drive = state.current_drive;
    if (path.size() >= 2 && path[1] == ':') {
        if (path[0] < 'A' || path[0] > 'Z') return DosError::path_not_found;
        drive = path[0] - 'A';
        i = 2;
    }
    Drive* target = drive_at(drive);
    if (!target) return DosError::path_not_found;

    std::vector<std::string> parts;
    // "D:X" starts from D's own current directory and "D:\X" from its root, whichever drive is
    // current.
    if (i < path.size() && is_separator(path[i]))
        i++;
    else
        parts = drive_path_parts(state.current_dir[drive]);

    // Cut the rest into components; empty ones (doubled separators) are skipped.
    std::vector<std::string> given;
    while (i < path.size()) {
        size_t start = i;
        while (i < path.size() && !is_separator(path[i])) i++;
        if (i > start) given.push_back(path.substr(start, i - start));
        if (i < path.size()) i++;
    }
    bool ends_with_separator = !path.empty() && is_separator(path.back()) && !given.empty();
    if (kind != LastPart::Directory && (given.empty() || ends_with_separator))
        return DosError::path_not_found;  // no name at the end

    size_t typed_last = 0;
    for (size_t c = 0; c < given.size(); c++) {
        const std::string& part = given[c];
        bool last = c + 1 == given.size();
        // The pattern stays out of `parts`: "\SUB\*.TXT" gives the path "\SUB" and the pattern
        // apart. Tested before the dot names, so a final ".." is taken as a pattern, not as a step
        // up.
        if (last && kind == LastPart::Pattern) {
            if (!dos_name_to_fcb(part.data(), part.size(), true, out->pattern)) return DosError::path_not_found;
            typed_last = part.size();
            break;
        }
        if (part == ".") continue;
        if (part == "..") {
            // Going above the root is an error, not a stay at the root.
            if (parts.empty()) return DosError::path_not_found;
            parts.pop_back();
            continue;
        }
        char fcb[11];
        if (!dos_name_to_fcb(part.data(), part.size(), false, fcb)) {
            if (last && kind == LastPart::Name && dos_name_to_fcb(part.data(), part.size(), true, fcb))
                return DosError::file_not_found;  // wildcards where a file is named
            return DosError::path_not_found;
        }
        // Room for 8 characters, a dot, 3 more and the terminating NUL.
        char name[13];
        dos_fcb_to_name(fcb, name);
        parts.push_back(name);
    }
    // A name such as "\SUB\.." comes out as the root, which is no file.
    if (kind == LastPart::Name && parts.empty()) return DosError::path_not_found;

    std::string canonical = join(parts);
    // The leading backslash is not counted. "\SUB" with the pattern "*.TXT" is 3 + 1 + 5 = 9; in
    // the root the same pattern is 5, with no separator to add.
    size_t length = canonical.size() - 1;
    if (typed_last) length += (parts.empty() ? 0 : 1) + typed_last;
    if (length > PATH_LIMIT) return DosError::path_not_found;
    out->drive = drive;
    out->target = target;
    out->path = canonical;
    return DosError::ok;
}

uint8_t dos_current_drive() {
    dos_enter();
    return static_cast<uint8_t>(state.current_drive);
}

uint8_t dos_select_drive(uint8_t drive) {
    dos_enter();
    // A drive that is not there leaves the current one as it was, and the answer is the same
    // either way.
    if (drive < DRIVE_COUNT && drive_at(drive)) state.current_drive = drive;
    return DRIVE_COUNT;
}

DosError dos_change_directory(const char* path) {
    dos_enter();
    DosPath p;
    DosError err = resolve_dos_path(path, LastPart::Directory, &p);
    if (err != DosError::ok) return err;
    // The root is taken without asking the drive for its attributes.
    if (p.path != "\\") {
        uint8_t attribute = 0;
        err = p.target->get_attributes(p.path, &attribute);
        // Tested before the general case, which would turn a critical error into path_not_found.
        if (err == DRIVE_CRITICAL) return dos_result(0x3B00, err);
        if (err != DosError::ok || !(attribute & DOS_ATTR_DIRECTORY)) return DosError::path_not_found;
    }
    // Only the named drive's directory changes; the current drive stays.
    state.current_dir[p.drive] = p.path;
    return DosError::ok;
}

DosError dos_current_directory(uint8_t drive, char out[64]) {
    dos_enter();
    int index = 0;
    if (!drive_by_number(drive, &index)) return DosError::bad_drive;
    const std::string& dir = state.current_dir[index];
    // The answer has no leading backslash, so the root is an empty string.
    std::string text = dir.size() > 1 ? dir.substr(1) : std::string();
    // A directory accepted by resolve_dos_path has at most 63 characters here, so it fits whole
    // with its NUL.
    std::strncpy(out, text.c_str(), 63);
    out[63] = 0;
    return DosError::ok;
}
