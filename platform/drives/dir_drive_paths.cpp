// The walk of a DOS path through the directory drive: one component at a
// time from the root, each looked up in its directory's listing, each
// directory taken from the cache of open directories while it still holds
// where it was found, or else opened without following links.
#include <fcntl.h>

#include <algorithm>
#include <cerrno>

#include "drives/dir_drive_class.h"
#include "platform/dos.h"

namespace {

const DirName* find_name(const DirListing* l, const std::string& dos) {
    auto it = l->names.find(dos);
    return it != l->names.end() ? &it->second : nullptr;
}

bool below(const std::string& path, const std::string& top) {
    return path.size() > top.size() && path.compare(0, top.size(), top) == 0 && path[top.size()] == '\\';
}

}  // namespace

uint16_t DirDrive::open_child(const DirAt& parent, const std::string& path, const DirName& name, DirAt* out) {
    auto kept = handles_.find(path);
    if (kept != handles_.end()) {
        DirHandle& h = kept->second;
        // The check that makes the kept directory safe to use: the entry of
        // that name in the parent, not followed if it is a link, is it.
        struct stat st;
        if (h.host == name.host && fstatat(parent.dir->get(), h.host.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISDIR(st.st_mode) && st.st_dev == h.dev && st.st_ino == h.ino) {
            h.last_use = ++use_clock_;
            *out = DirAt{h.dir, st};
            return 0;
        }
        forget_handles(path);  // and what was kept below it, found through it
    }
    HostFd fd(openat(parent.dir->get(), name.host.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) {
        if (errno == EIO) return DRIVE_CRITICAL;
        return errno == EMFILE || errno == ENFILE ? DOS_ERR_TOO_MANY_FILES : DOS_ERR_PATH_NOT_FOUND;
    }
    struct stat st;
    if (fstat(fd.get(), &st) != 0 || !visible(st)) return DOS_ERR_PATH_NOT_FOUND;
    if (handles_.size() >= HANDLES_KEPT) {
        auto oldest = std::min_element(handles_.begin(), handles_.end(), [](const auto& a, const auto& b) {
            return a.second.last_use < b.second.last_use;
        });
        handles_.erase(oldest);
    }
    DirRef dir = std::make_shared<HostFd>(fd.release());
    handles_[path] = DirHandle{name.host, dir, st.st_dev, st.st_ino, ++use_clock_};
    *out = DirAt{dir, st};
    return 0;
}

void DirDrive::forget_handles(const std::string& path) {
    for (auto it = handles_.begin(); it != handles_.end();)
        it = it->first == path || below(it->first, path) ? handles_.erase(it) : std::next(it);
}

uint16_t DirDrive::open_dir(const std::vector<std::string>& parts, size_t count, DirAt* out) {
    DirAt cur{root_, {}};
    if (fstat(root_->get(), &cur.st) != 0) {
        if (dir_map_errno(errno, DOS_ERR_PATH_NOT_FOUND) == DRIVE_CRITICAL) return DRIVE_CRITICAL;
        return DOS_ERR_PATH_NOT_FOUND;
    }
    std::string path;
    for (size_t i = 0; i < count; i++) {
        DirListing* l = listing(cur);
        const DirName* n = l ? find_name(l, parts[i]) : nullptr;
        if (!n || !n->directory) return DOS_ERR_PATH_NOT_FOUND;
        path += '\\';
        path += parts[i];
        DirAt next;
        uint16_t err = open_child(cur, path, *n, &next);
        if (err) return err;
        next.has_parent = true;
        next.parent = cur.st;
        cur = std::move(next);
    }
    *out = std::move(cur);
    return 0;
}

uint16_t DirDrive::locate(const std::string& path, DirLocated* out) {
    std::vector<std::string> parts = drive_path_parts(path);
    if (parts.empty()) return DOS_ERR_PATH_NOT_FOUND;  // the root has no name of its own
    DirAt at;
    uint16_t err = open_dir(parts, parts.size() - 1, &at);
    if (err) return err;
    out->dir = at.dir;
    out->name = parts.back();
    DirListing* l = listing(at);
    if (!l) return DOS_ERR_PATH_NOT_FOUND;
    const DirName* n = find_name(l, out->name);
    out->exists = n != nullptr;
    if (n) out->entry = *n;
    return 0;
}

uint16_t DirDrive::locate_existing(const std::string& path, DirLocated* out) {
    uint16_t err = locate(path, out);
    if (err) return err;
    return out->exists ? 0 : DOS_ERR_FILE_NOT_FOUND;
}

uint16_t DirDrive::locate_file(const std::string& path, DirLocated* loc, struct stat* st) {
    uint16_t err = locate_existing(path, loc);
    if (err) return err;
    if (loc->entry.directory) return DOS_ERR_ACCESS_DENIED;
    if (fstatat(loc->dir->get(), loc->entry.host.c_str(), st, AT_SYMLINK_NOFOLLOW) != 0)
        return dir_map_errno(errno, DOS_ERR_FILE_NOT_FOUND);
    if (!visible(*st) || !S_ISREG(st->st_mode)) return DOS_ERR_FILE_NOT_FOUND;
    return 0;
}
