// The directory drive's locks: one exclusive lock per host file this run
// writes, and the host files no directory drive may open.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <map>
#include <set>

#include "drives/dir_drive_class.h"

namespace {

// One exclusive lock per host file, shared by every handle of this run that
// has the file open for writing.  The lock lives on a descriptor of its own,
// so closing the handle that took it does not drop it while others remain.
struct HeldLock {
    int fd;
    int users;
};
std::map<DirFileKey, HeldLock> held_locks;
std::set<DirFileKey> refused_files;

}  // namespace

bool dir_take_lock(int fd, DirFileKey key) {
    auto it = held_locks.find(key);
    if (it != held_locks.end()) {
        it->second.users++;
        return true;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) return false;
    int keep = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (keep < 0) {
        flock(fd, LOCK_UN);
        return false;
    }
    held_locks[key] = HeldLock{keep, 1};
    return true;
}

void dir_release_lock(DirFileKey key) {
    auto it = held_locks.find(key);
    if (it == held_locks.end()) return;
    if (--it->second.users == 0) {
        close(it->second.fd);
        held_locks.erase(it);
    }
}

bool dir_file_refused(DirFileKey key) { return refused_files.count(key) != 0; }

void dir_drive_refuse_file(uint64_t device, uint64_t inode) { refused_files.insert(DirFileKey{device, inode}); }

void dir_drive_clear_refused() { refused_files.clear(); }
