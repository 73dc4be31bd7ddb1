// The directory drive's listings: the DOS names of a host directory (its
// own names, or aliases), read in one pass over the directory and kept
// while it stays as it was.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/host_calls.h"
#include "drives/dir_drive_class.h"
#include "drives/dos_names.h"
#include "drives/dos_time.h"
#include "platform/dos.h"
#include "platform/dos_aliases.h"

namespace {

bool same_time(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool unchanged(const DirListing& l, const struct stat& st) {
    return same_time(l.mtime, st.st_mtim) && same_time(l.ctime, st.st_ctim);
}

}  // namespace

bool DirDrive::build_listing(int dir_fd, DirListing* out) {
    // The directory's own descriptor reads it: nothing else uses its position.
    if (lseek(dir_fd, 0, SEEK_SET) != 0) return false;
    struct Host {
        std::string name;
        bool directory;
        DirShown shown;
    };
    std::vector<Host> hosts;
    uint64_t now = monotonic_ns();
    alignas(struct dirent64) char buffer[32768];
    for (;;) {
        ssize_t got = getdents64(dir_fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) break;
        for (ssize_t at = 0; at < got;) {
            const auto* e = reinterpret_cast<const struct dirent64*>(buffer + at);
            at += e->d_reclen;
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
            if (e->d_type != DT_UNKNOWN && e->d_type != DT_REG && e->d_type != DT_DIR)
                continue;  // a link, a device, a pipe or a socket: never shown
            struct stat st;
            if (fstatat(dir_fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !visible(st)) continue;
            hosts.push_back(Host{e->d_name, S_ISDIR(st.st_mode) != 0, shown_of(st, e->d_name, now)});
        }
    }
    std::sort(hosts.begin(), hosts.end(), [](const Host& a, const Host& b) { return a.name < b.name; });

    // The first in byte order keeps a name that several upper-case to.
    std::vector<std::string> host_names;
    host_names.reserve(hosts.size());
    for (const Host& host : hosts) host_names.push_back(host.name);
    std::vector<std::string> dos = dos_aliases(host_names);
    out->names.clear();
    for (size_t i = 0; i < hosts.size(); i++) {
        if (!dos[i].empty())  // empty: no suffix left, the entry stays unseen
            out->names.emplace(dos[i], DirName{dos[i], hosts[i].name, hosts[i].directory, hosts[i].shown});
    }
    return true;
}

DirListing* DirDrive::listing(const DirAt& at) {
    DirListing* slot = nullptr;
    for (DirListing& l : listings_) {
        if (l.dev == at.st.st_dev && l.ino == at.st.st_ino) {
            slot = &l;
            break;
        }
    }
    if (slot && unchanged(*slot, at.st)) {
        slot->last_use = ++use_clock_;
        slot->checked_ns = monotonic_ns();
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
    slot->dir = at.dir;
    return refresh_listing(at.st, slot) ? slot : nullptr;
}

// Reads the directory again into `slot`; `st` is the directory's status.
bool DirDrive::refresh_listing(const struct stat& st, DirListing* slot) {
    slot->dev = st.st_dev;
    slot->ino = st.st_ino;
    slot->mtime = st.st_mtim;
    slot->ctime = st.st_ctim;
    slot->last_use = ++use_clock_;
    slot->checked_ns = monotonic_ns();
    if (!build_listing(slot->dir->get(), slot)) {
        slot->names.clear();
        slot->ino = 0;
        slot->dir.reset();
        return false;
    }
    return true;
}

// The listing of the directory a search began in, looked at again once its
// lifetime has passed, or nullptr when it is no longer kept (the search then
// walks its path again).
DirListing* DirDrive::resume_listing(uint64_t dev, uint64_t ino) {
    for (DirListing& l : listings_) {
        if (!l.dir || static_cast<uint64_t>(l.dev) != dev || static_cast<uint64_t>(l.ino) != ino) continue;
        l.last_use = ++use_clock_;
        uint64_t now = monotonic_ns();
        if (now - l.checked_ns < LISTING_LIFETIME_NS) return &l;
        struct stat st;
        if (fstat(l.dir->get(), &st) != 0) return nullptr;
        if (unchanged(l, st)) {
            l.checked_ns = now;
            return &l;
        }
        return refresh_listing(st, &l) ? &l : nullptr;
    }
    return nullptr;
}

// Our own change to a directory: the listing is brought up to date in place,
// so that names stay as they were and a long run of changes costs no rebuilds.
void DirDrive::listing_changed(int dir_fd, const std::string* removed, const DirName* added) {
    struct stat st;
    if (fstat(dir_fd, &st) != 0) return;
    for (DirListing& l : listings_) {
        if (l.dev != st.st_dev || l.ino != st.st_ino) continue;
        if (removed) l.names.erase(*removed);
        if (added) l.names.emplace(added->dos, *added);
        l.mtime = st.st_mtim;
        l.ctime = st.st_ctim;
        l.checked_ns = monotonic_ns();
        return;
    }
}

uint8_t DirDrive::attributes(const struct stat& st, const std::string& host) const {
    uint8_t attr = S_ISDIR(st.st_mode) ? DOS_ATTR_DIRECTORY : DOS_ATTR_ARCHIVE;
    if (!S_ISDIR(st.st_mode) && (!(st.st_mode & S_IWUSR) || st.st_nlink > 1)) attr |= DOS_ATTR_READ_ONLY;
    if (!host.empty() && host[0] == '.') attr |= DOS_ATTR_HIDDEN;
    return attr;
}

DirShown DirDrive::shown_of(const struct stat& st, const std::string& host, uint64_t now) const {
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
