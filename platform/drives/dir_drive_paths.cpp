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

DosError DirDrive::open_child(const DirAt& parent, const std::string& path, const DirName& name, DirAt* out) {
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
            return DosError::ok;
        }
        forget_handles(path);  // and what was kept below it, found through it
    }
    HostFd fd(openat(parent.dir->get(), name.host.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) {
        if (errno == EIO) return DRIVE_CRITICAL;
        return errno == EMFILE || errno == ENFILE ? DosError::too_many_files : DosError::path_not_found;
    }
    struct stat st;
    if (fstat(fd.get(), &st) != 0 || !visible(st)) return DosError::path_not_found;
    if (handles_.size() >= HANDLES_KEPT) {
        auto oldest = std::min_element(handles_.begin(), handles_.end(), [](const auto& a, const auto& b) {
            return a.second.last_use < b.second.last_use;
        });
        handles_.erase(oldest);
    }
    DirRef dir = std::make_shared<HostFd>(fd.release());
    handles_[path] = DirHandle{name.host, dir, st.st_dev, st.st_ino, ++use_clock_};
    *out = DirAt{dir, st};
    return DosError::ok;
}

void DirDrive::forget_handles(const std::string& path) {
    for (auto it = handles_.begin(); it != handles_.end();)
        it = it->first == path || below(it->first, path) ? handles_.erase(it) : std::next(it);
}

DosError DirDrive::open_dir(const std::vector<std::string>& parts, size_t count, DirAt* out) {
    DirAt cur{root_, {}};
    if (fstat(root_->get(), &cur.st) != 0) {
        if (dir_map_errno(errno, DosError::path_not_found) == DRIVE_CRITICAL) return DRIVE_CRITICAL;
        return DosError::path_not_found;
    }
    std::string path;
    for (size_t i = 0; i < count; i++) {
        DirListing* l = listing(cur);
        const DirName* n = l ? find_name(l, parts[i]) : nullptr;
        if (!n || !n->directory) return DosError::path_not_found;
        path += '\\';
        path += parts[i];
        DirAt next;
        DosError err = open_child(cur, path, *n, &next);
        if (err != DosError::ok) return err;
        next.has_parent = true;
        next.parent = cur.st;
        cur = std::move(next);
    }
    *out = std::move(cur);
    return DosError::ok;
}

DosError DirDrive::locate(const std::string& path, DirLocated* out) {
    std::vector<std::string> parts = drive_path_parts(path);
    if (parts.empty()) return DosError::path_not_found;  // the root has no name of its own
    DirAt at;
    DosError err = open_dir(parts, parts.size() - 1, &at);
    if (err != DosError::ok) return err;
    out->dir = at.dir;
    out->name = parts.back();
    DirListing* l = listing(at);
    if (!l) return DosError::path_not_found;
    const DirName* n = find_name(l, out->name);
    out->exists = n != nullptr;
    if (n) out->entry = *n;
    return DosError::ok;
}

DosError DirDrive::locate_existing(const std::string& path, DirLocated* out) {
    DosError err = locate(path, out);
    if (err != DosError::ok) return err;
    return out->exists ? DosError::ok : DosError::file_not_found;
}

DosError DirDrive::locate_file(const std::string& path, DirLocated* loc, struct stat* st) {
    DosError err = locate_existing(path, loc);
    if (err != DosError::ok) return err;
    if (loc->entry.directory) return DosError::access_denied;
    if (fstatat(loc->dir->get(), loc->entry.host.c_str(), st, AT_SYMLINK_NOFOLLOW) != 0)
        return dir_map_errno(errno, DosError::file_not_found);
    if (!visible(*st) || !S_ISREG(st->st_mode)) return DosError::file_not_found;
    return DosError::ok;
}
