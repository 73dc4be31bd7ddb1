// Searches of the directory drive: a resume token that names the directory
// and the last name returned, so that a search goes on after it however the
// directory changed meanwhile.
#include <fcntl.h>

#include <cstring>

#include "base/host_calls.h"
#include "drives/dir_drive_class.h"
#include "drives/dos_names.h"
#include "platform/dos.h"

namespace {

void fill_entry(const char* name, const DirShown& shown, DriveEntry* entry) {
    std::memset(entry, 0, sizeof *entry);
    std::strncpy(entry->name, name, sizeof entry->name - 1);
    entry->attribute = shown.attribute;
    entry->time = shown.time;
    entry->date = shown.date;
    entry->size = shown.size;
}

// A search's resume token: the directory it runs in (device and inode) and
// the last name it returned ("." and ".." included), empty before the first.
struct SearchCursor {
    uint64_t dev = 0, ino = 0;
    std::string last;
};

// How far a search has come, told by the last name its cursor holds: "."
// and ".." come first (in a subdirectory, when the mask and the pattern let
// them), then the names in order.
enum class SearchPhase { start, after_dot, after_dot_dot, after_name };

SearchPhase phase_after(bool resuming, const std::string& last) {
    if (!resuming) return SearchPhase::start;
    if (last == ".") return SearchPhase::after_dot;
    if (last == "..") return SearchPhase::after_dot_dot;
    return SearchPhase::after_name;
}

constexpr size_t CURSOR_HEAD = 2 * sizeof(uint64_t);

std::string cursor_text(const SearchCursor& c) {
    std::string out(CURSOR_HEAD, '\0');
    std::memcpy(&out[0], &c.dev, sizeof c.dev);
    std::memcpy(&out[sizeof c.dev], &c.ino, sizeof c.ino);
    return out + c.last;
}

bool read_cursor(const std::string& text, SearchCursor* c) {
    if (text.size() <= CURSOR_HEAD) return false;
    std::memcpy(&c->dev, text.data(), sizeof c->dev);
    std::memcpy(&c->ino, text.data() + sizeof c->dev, sizeof c->ino);
    c->last = text.substr(CURSOR_HEAD);
    return true;
}

}  // namespace

DosError DirDrive::find(const std::string& dir, const char pattern[11], uint8_t mask, std::string* cursor,
                        DriveEntry* entry) {
    SearchCursor at;
    bool resuming = read_cursor(*cursor, &at);
    DirListing* l = resuming ? resume_listing(at.dev, at.ino) : nullptr;
    std::vector<std::string> parts = drive_path_parts(dir);
    uint64_t now = monotonic_ns();
    DirAt walked;
    if (!l) {
        DosError err = open_dir(parts, parts.size(), &walked);
        if (err != DosError::ok) return err == DRIVE_CRITICAL ? DRIVE_CRITICAL : DosError::path_not_found;
        if (mask == DOS_ATTR_VOLUME) return DosError::no_more_files;  // a directory drive has no volume label
        l = listing(walked);
        if (!l) return DosError::path_not_found;
        if (walked.has_parent) l->parent = shown_of(walked.parent, "", now);
    }
    if (mask == DOS_ATTR_VOLUME) return DosError::no_more_files;
    int d = l->dir->get();
    SearchCursor next;
    next.dev = static_cast<uint64_t>(l->dev);
    next.ino = static_cast<uint64_t>(l->ino);

    SearchPhase phase = phase_after(resuming, at.last);
    if (!parts.empty() && (mask & DOS_ATTR_DIRECTORY)) {
        static const char DOT[11] = {'.', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
        static const char DOTDOT[11] = {'.', '.', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
        // "." is found first, by a search that has just walked its path.
        if (phase == SearchPhase::start && dos_fcb_match(pattern, DOT) && walked.dir) {
            fill_entry(".", shown_of(walked.st, "", 0), entry);
            next.last = ".";
            *cursor = cursor_text(next);
            return DosError::ok;
        }
        bool dotdot =
            (phase == SearchPhase::start || phase == SearchPhase::after_dot) && dos_fcb_match(pattern, DOTDOT);
        if (dotdot && !shown_is_current(l->parent, now)) {
            struct stat st;
            dotdot = fstatat(d, "..", &st, 0) == 0;
            if (dotdot) l->parent = shown_of(st, "", now);
        }
        if (dotdot) {
            fill_entry("..", l->parent, entry);
            next.last = "..";
            *cursor = cursor_text(next);
            return DosError::ok;
        }
    }
    auto it = phase == SearchPhase::after_name ? l->names.upper_bound(at.last) : l->names.begin();
    for (; it != l->names.end(); ++it) {
        DirName& n = it->second;
        // What the name alone tells is looked at before the entry itself.
        if ((n.directory && !(mask & DOS_ATTR_DIRECTORY)) ||
            (!n.host.empty() && n.host[0] == '.' && !(mask & DOS_ATTR_HIDDEN)))
            continue;
        char fcb[11];
        if (!dos_name_to_fcb(n.dos.data(), n.dos.size(), false, fcb) || !dos_fcb_match(pattern, fcb)) continue;
        if (!shown_is_current(n.shown, now)) {
            struct stat st;
            if (fstatat(d, n.host.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !visible(st)) continue;
            n.shown = shown_of(st, n.host, now);
        }
        if (n.shown.attribute & (DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_DIRECTORY) & ~mask) continue;
        fill_entry(n.dos.c_str(), n.shown, entry);
        next.last = n.dos;
        *cursor = cursor_text(next);
        return DosError::ok;
    }
    return DosError::no_more_files;
}
