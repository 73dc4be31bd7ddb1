// The directory drive's listings: the DOS names of a host directory (its
// own names, or aliases), kept while the directory stays as it was, and the
// walk of a path through them one component at a time.
#include <dirent.h>
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/host_calls.h"
#include "drives/dir_drive_class.h"
#include "drives/dos_names.h"
#include "drives/dos_time.h"
#include "platform/dos.h"

namespace {

bool same_time(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

const DirName* find_name(const DirListing* l, const std::string& dos)
{
    auto it = l->names.find(dos);
    return it != l->names.end() ? &it->second : nullptr;
}

}  // namespace

bool DirDrive::build_listing(int dir_fd, DirListing* out)
{
    int fd = openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    DIR* dir = fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    struct Host {
        std::string name;
        bool directory;
        DirShown shown;
    };
    std::vector<Host> hosts;
    uint64_t now = monotonic_ns();
    while (struct dirent* e = readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        struct stat st;
        if (fstatat(dir_fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !visible(st))
            continue;
        hosts.push_back(Host{e->d_name, S_ISDIR(st.st_mode) != 0, shown_of(st, e->d_name, now)});
    }
    closedir(dir);
    std::sort(hosts.begin(), hosts.end(), [](const Host& a, const Host& b) { return a.name < b.name; });

    // Names that are DOS names keep them, the first in byte order winning a
    // clash; the others get aliases with the smallest free suffix.
    std::vector<size_t> need_alias;
    out->names.clear();
    for (size_t i = 0; i < hosts.size(); i++) {
        std::string upper;
        if (host_name_is_dos_name(hosts[i].name, &upper) && !out->names.count(upper))
            out->names.emplace(upper, DirName{upper, hosts[i].name, hosts[i].directory, hosts[i].shown});
        else
            need_alias.push_back(i);
    }
    for (size_t i : need_alias) {
        for (unsigned k = 1;; k++) {
            std::string alias = host_name_alias(hosts[i].name, k);
            if (alias.empty())
                break;  // no suffix left: the entry stays unseen
            if (out->names.emplace(alias, DirName{alias, hosts[i].name, hosts[i].directory, hosts[i].shown}).second)
                break;
        }
    }
    return true;
}

DirListing* DirDrive::listing(int dir_fd)
{
    struct stat st;
    if (fstat(dir_fd, &st) != 0)
        return nullptr;
    DirListing* slot = nullptr;
    for (DirListing& l : listings_) {
        if (l.dev == st.st_dev && l.ino == st.st_ino) {
            slot = &l;
            break;
        }
    }
    if (slot && same_time(slot->mtime, st.st_mtim) && same_time(slot->ctime, st.st_ctim)) {
        slot->last_use = ++use_clock_;
        return slot;
    }
    if (!slot) {
        if (listings_.size() < LISTINGS_KEPT) {
            listings_.emplace_back();
            slot = &listings_.back();
        } else {
            slot = &*std::min_element(listings_.begin(), listings_.end(),
                                      [](const DirListing& a, const DirListing& b) { return a.last_use < b.last_use; });
        }
    }
    // The directory may be another one under a reused inode number: the
    // listing holds this one from now on.
    slot->dir.reset(fcntl(dir_fd, F_DUPFD_CLOEXEC, 0));
    return refresh_listing(dir_fd, st, slot) ? slot : nullptr;
}

// Reads the directory again into `slot`; `st` is the directory's status.
bool DirDrive::refresh_listing(int dir_fd, const struct stat& st, DirListing* slot)
{
    slot->dev = st.st_dev;
    slot->ino = st.st_ino;
    slot->mtime = st.st_mtim;
    slot->ctime = st.st_ctim;
    slot->last_use = ++use_clock_;
    if (!build_listing(dir_fd, slot)) {
        slot->names.clear();
        slot->ino = 0;
        slot->dir.reset(-1);
        return false;
    }
    return true;
}

// The listing of the directory a search began in, brought up to date, or
// nullptr when it is no longer kept (the search then walks its path again).
DirListing* DirDrive::resume_listing(uint64_t dev, uint64_t ino)
{
    for (DirListing& l : listings_) {
        if (!l.dir.valid() || static_cast<uint64_t>(l.dev) != dev || static_cast<uint64_t>(l.ino) != ino)
            continue;
        struct stat st;
        if (fstat(l.dir.get(), &st) != 0)
            return nullptr;
        if (same_time(l.mtime, st.st_mtim) && same_time(l.ctime, st.st_ctim)) {
            l.last_use = ++use_clock_;
            return &l;
        }
        return refresh_listing(l.dir.get(), st, &l) ? &l : nullptr;
    }
    return nullptr;
}

// Our own change to a directory: the listing is brought up to date in place,
// so that names stay as they were and a long run of changes costs no rebuilds.
void DirDrive::listing_changed(int dir_fd, const std::string* removed, const DirName* added)
{
    struct stat st;
    if (fstat(dir_fd, &st) != 0)
        return;
    for (DirListing& l : listings_) {
        if (l.dev != st.st_dev || l.ino != st.st_ino)
            continue;
        if (removed)
            l.names.erase(*removed);
        if (added)
            l.names.emplace(added->dos, *added);
        l.mtime = st.st_mtim;
        l.ctime = st.st_ctim;
        return;
    }
}

uint16_t DirDrive::open_dir(const std::vector<std::string>& parts, size_t count, HostFd* out)
{
    HostFd cur(openat(root_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!cur.valid()) {
        if (dir_map_errno(errno, DOS_ERR_PATH_NOT_FOUND) == DRIVE_CRITICAL)
            return DRIVE_CRITICAL;
        return DOS_ERR_PATH_NOT_FOUND;
    }
    for (size_t i = 0; i < count; i++) {
        DirListing* l = listing(cur.get());
        const DirName* n = l ? find_name(l, parts[i]) : nullptr;
        if (!n || !n->directory)
            return DOS_ERR_PATH_NOT_FOUND;
        HostFd next(openat(cur.get(), n->host.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.valid()) {
            if (errno == EIO)
                return DRIVE_CRITICAL;
            return errno == EMFILE || errno == ENFILE ? DOS_ERR_TOO_MANY_FILES : DOS_ERR_PATH_NOT_FOUND;
        }
        struct stat st;
        if (fstat(next.get(), &st) != 0 || !visible(st))
            return DOS_ERR_PATH_NOT_FOUND;
        cur = std::move(next);
    }
    *out = std::move(cur);
    return 0;
}

uint16_t DirDrive::locate(const std::string& path, DirLocated* out)
{
    std::vector<std::string> parts = drive_path_parts(path);
    if (parts.empty())
        return DOS_ERR_PATH_NOT_FOUND;  // the root has no name of its own
    uint16_t err = open_dir(parts, parts.size() - 1, &out->dir);
    if (err)
        return err;
    out->name = parts.back();
    DirListing* l = listing(out->dir.get());
    if (!l)
        return DOS_ERR_PATH_NOT_FOUND;
    const DirName* n = find_name(l, out->name);
    out->exists = n != nullptr;
    if (n)
        out->entry = *n;
    return 0;
}

uint16_t DirDrive::locate_existing(const std::string& path, DirLocated* out)
{
    uint16_t err = locate(path, out);
    if (err)
        return err;
    return out->exists ? 0 : DOS_ERR_FILE_NOT_FOUND;
}

uint16_t DirDrive::locate_file(const std::string& path, DirLocated* loc, struct stat* st)
{
    uint16_t err = locate_existing(path, loc);
    if (err)
        return err;
    if (loc->entry.directory)
        return DOS_ERR_ACCESS_DENIED;
    if (fstatat(loc->dir.get(), loc->entry.host.c_str(), st, AT_SYMLINK_NOFOLLOW) != 0)
        return dir_map_errno(errno, DOS_ERR_FILE_NOT_FOUND);
    if (!visible(*st) || !S_ISREG(st->st_mode))
        return DOS_ERR_FILE_NOT_FOUND;
    return 0;
}

uint8_t DirDrive::attributes(const struct stat& st, const std::string& host) const
{
    uint8_t attr = S_ISDIR(st.st_mode) ? DOS_ATTR_DIRECTORY : DOS_ATTR_ARCHIVE;
    if (!S_ISDIR(st.st_mode) && (!(st.st_mode & S_IWUSR) || st.st_nlink > 1))
        attr |= DOS_ATTR_READ_ONLY;
    if (!host.empty() && host[0] == '.')
        attr |= DOS_ATTR_HIDDEN;
    return attr;
}

DirShown DirDrive::shown_of(const struct stat& st, const std::string& host, uint64_t now) const
{
    DirShown shown;
    shown.attribute = attributes(st, host);
    dos_time_from_unix(st.st_mtime, &shown.time, &shown.date);
    if (S_ISDIR(st.st_mode))
        shown.size = 0;
    else if (static_cast<uint64_t>(st.st_size) >= DIR_DRIVE_SIZE_LIMIT)
        shown.size = 0xFFFFFFFFu;
    else
        shown.size = static_cast<uint32_t>(st.st_size);
    shown.taken_ns = now;
    shown.changes = changes_;
    return shown;
}
