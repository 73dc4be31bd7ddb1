// Files of the directory drive: open, create, read, write, close and time
// stamps on host files, each writer holding the run's lock on its file.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "drives/dir_drive_class.h"
#include "drives/dos_time.h"
#include "platform/dos.h"

namespace {

// The host's open flags for a file opened for `access`.
int host_open_flags(FileAccess access) {
    switch (access) {
        case FileAccess::read:
            return O_RDONLY;
        case FileAccess::write:
            return O_WRONLY;
        case FileAccess::both:
            break;
    }
    return O_RDWR;
}

}  // namespace

// Opens an entry that already exists, for open and for create's cutting of an old file. `expected`
// is the status the caller took by name; the inode is compared again on the descriptor, since the
// name may have changed hands in between. `*file` is set only on success.
DosError DirDrive::open_located(DirLocated& loc, int flags, const struct stat& expected, bool writing,
                                std::unique_ptr<DriveFile>* file) {
    // With O_NOFOLLOW an entry that has become a link fails with ELOOP, which maps to
    // access_denied.
    HostFd fd(openat(loc.dir->get(), loc.entry.host.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
    if (!fd.valid()) return dir_map_errno(errno, DosError::file_not_found);
    struct stat st;
    if (fstat(fd.get(), &st) != 0) return dir_map_errno(errno, DosError::file_not_found);
    // The entry must still be the file that was looked at.
    if (!S_ISREG(st.st_mode) || st.st_dev != dev_ || st.st_ino != expected.st_ino) return DosError::access_denied;
    DirFileKey key{st.st_dev, st.st_ino};
    if (dir_file_refused(key)) return DosError::access_denied;
    auto f = std::make_unique<DirFile>();
    f->key = key;
    // Only writers take the lock, so a reader is not turned away by one. `locked` tells close to
    // give back this handle's share.
    if (writing) {
        if (!dir_take_lock(fd.get(), key)) return DosError::access_denied;
        f->locked = true;
    }
    f->fd = std::move(fd);
    // The set holds a bare pointer, which close takes out again.
    open_files_.insert(f.get());
    *file = std::move(f);
    return DosError::ok;
}

DosError DirDrive::open(const std::string& path, FileAccess access, std::unique_ptr<DriveFile>* file) {
    DirLocated loc;
    struct stat st;
    DosError err = locate_file(path, &loc, &st);
    if (err != DosError::ok) return err;
    if (static_cast<uint64_t>(st.st_size) >= DIR_DRIVE_SIZE_LIMIT)
        return DosError::access_denied;  // no program works on part of a file believing it has all of it
    bool writing = access_writes(access);
    // attributes() also counts a file with more than one link as read-only, so such a file can be
    // read here but not opened for writing.
    if (writing && (attributes(st, loc.entry.host) & DOS_ATTR_READ_ONLY)) return DosError::access_denied;
    return open_located(loc, host_open_flags(access), st, writing, file);
}

// An existing file is cut to zero length in place and keeps its inode and permissions; `attribute`
// shapes only a file that is new.
DosError DirDrive::create(const std::string& path, uint8_t attribute, std::unique_ptr<DriveFile>* file) {
    // Counted before the first check, so refused calls count too. shown_of stores this number in
    // each entry's details.
    changes_++;
    if (attribute & (DOS_ATTR_VOLUME | DOS_ATTR_DIRECTORY)) return DosError::access_denied;
    DirLocated loc;
    DosError err = locate(path, &loc);
    if (err != DosError::ok) return err;
    if (loc.exists) {
        if (loc.entry.directory) return DosError::access_denied;
        struct stat st;
        if (fstatat(loc.dir->get(), loc.entry.host.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return dir_map_errno(errno, DosError::access_denied);
        if (!visible(st) || !S_ISREG(st.st_mode) || (attributes(st, loc.entry.host) & DOS_ATTR_READ_ONLY))
            return DosError::access_denied;
        // Lock before cutting: a file another program holds is left whole.
        err = open_located(loc, O_RDWR, st, true, file);
        if (err != DosError::ok) return err;
        auto& f = static_cast<DirFile&>(**file);
        if (ftruncate(f.fd.get(), 0) != 0) {
            // The code is taken before close, whose own host calls may overwrite errno.
            DosError code = dir_map_errno(errno, DosError::access_denied);
            (void)close(f);  // the failed cut is the answer
            file->reset();
            return code;
        }
        // Marks the cut itself as a change, so close syncs it even when no write follows.
        f.written = true;
        return DosError::ok;
    }
    for (unsigned char c : loc.name)
        if (c >= 0x80) return DosError::access_denied;  // a host name is never made of bytes beyond ASCII
    // The process umask still narrows these modes. Mode 0444 does not hinder this handle: the open
    // that creates a file grants O_RDWR whatever the new mode says.
    mode_t mode = (attribute & DOS_ATTR_READ_ONLY) ? 0444 : 0666;
    // O_EXCL covers names the listing leaves out, such as a link or an entry without an alias:
    // they give EEXIST and are refused, not cut.
    HostFd fd(
        openat(loc.dir->get(), loc.name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode));
    if (!fd.valid()) {
        if (errno == EEXIST) return DosError::access_denied;
        return dir_map_errno(errno, DosError::path_not_found);
    }
    struct stat st;
    if (fstat(fd.get(), &st) != 0) return dir_map_errno(errno, DosError::access_denied);
    auto f = std::make_unique<DirFile>();
    f->key = DirFileKey{st.st_dev, st.st_ino};
    // Another process can lock the new file before this call does; the name is then removed so
    // that a refused create leaves no empty file behind.
    if (!dir_take_lock(fd.get(), f->key)) {
        unlinkat(loc.dir->get(), loc.name.c_str(), 0);
        return DosError::access_denied;
    }
    f->locked = true;
    // Makes close choose fsync over fdatasync.
    f->created = true;
    f->written = true;
    f->fd = std::move(fd);
    open_files_.insert(f.get());
    // A file created here has the same DOS and host name, so the kept listing takes it without a
    // rebuild.
    DirName added{loc.name, loc.name, false, DirShown()};
    listing_changed(loc.dir->get(), nullptr, &added);
    *file = std::move(f);
    return DosError::ok;
}

// Reaching the end of the file is no error, only a smaller `*done`: with 100 bytes in the file,
// position 60 and count 80, the first pread gives 40, the next gives 0, and the answer is ok with
// 40.
DosError DirDrive::read(DriveFile& file, uint32_t position, void* buffer, uint32_t count, uint32_t* done) {
    auto& f = static_cast<DirFile&>(file);
    uint32_t got = 0;
    while (got < count) {
        ssize_t n =
            pread(f.fd.get(), static_cast<uint8_t*>(buffer) + got, count - got, static_cast<off_t>(position) + got);
        if (n < 0) {
            if (errno == EINTR) continue;
            *done = got;
            // Bytes read before the failure stay counted in `*done`.
            return dir_map_errno(errno, DosError::access_denied);
        }
        if (n == 0) break;
        got += static_cast<uint32_t>(n);
    }
    *done = got;
    return DosError::ok;
}

// A count of 0 sets the file's length to `position`, cutting or extending it. Other counts write
// at `position`, and running out of room shows as a smaller `*done` with ok, not as an error.
DosError DirDrive::write(DriveFile& file, uint32_t position, const void* buffer, uint32_t count, uint32_t* done) {
    changes_++;
    auto& f = static_cast<DirFile&>(file);
    *done = 0;
    f.written = true;
    constexpr uint64_t LARGEST = DIR_DRIVE_SIZE_LIMIT - 1;
    if (count == 0) {
        if (position > LARGEST) return DosError::access_denied;
        if (ftruncate(f.fd.get(), position) != 0)
            return errno == EFBIG || errno == ENOSPC ? DosError::ok : dir_map_errno(errno, DosError::access_denied);
        return DosError::ok;
    }
    // A file never grows to the size that would make it unusable.
    if (position >= LARGEST) return DosError::ok;
    // The sum is made in 64 bits because position + count can pass 32. At position LARGEST - 10 a
    // count of 100 becomes 10, and `*done` reports at most 10.
    if (static_cast<uint64_t>(position) + count > LARGEST) count = static_cast<uint32_t>(LARGEST - position);
    uint32_t put = 0;
    while (put < count) {
        ssize_t n = pwrite(f.fd.get(), static_cast<const uint8_t*>(buffer) + put, count - put,
                           static_cast<off_t>(position) + put);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == ENOSPC || errno == EFBIG || errno == EDQUOT) break;  // a full disk moves fewer bytes
            *done = put;
            return dir_map_errno(errno, DosError::access_denied);
        }
        if (n == 0) break;
        put += static_cast<uint32_t>(n);
    }
    *done = put;
    return DosError::ok;
}

uint32_t DirDrive::size(DriveFile& file) {
    auto& f = static_cast<DirFile&>(file);
    struct stat st;
    if (fstat(f.fd.get(), &st) != 0) return 0;
    // A length that does not fit is shown as 0xFFFFFFFF, and a failed fstat as 0.
    return static_cast<uint64_t>(st.st_size) >= 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(st.st_size);
}

// Space taken, not length. With a cluster of 4096, a file of 5000 bytes rounds to 8192: 16 host
// blocks (8192 bytes) give 8192, while 10 blocks (5120 bytes) give 5000. The result is capped at
// the largest whole number of clusters that fits 32 bits.
DosError DirDrive::held_bytes(DriveFile& file, uint32_t* bytes) {
    auto& f = static_cast<DirFile&>(file);
    *bytes = 0;
    struct stat st;
    if (fstat(f.fd.get(), &st) != 0) return dir_map_errno(errno, DosError::access_denied);
    uint64_t size = static_cast<uint64_t>(st.st_size);
    uint64_t cluster = 512ull << cluster_shift();
    uint64_t rounded = (size + cluster - 1) / cluster * cluster;
    // The slack of the last block is the file's own when the host holds
    // every block; a sparse, inline or compressed file has only its bytes.
    uint64_t held = static_cast<uint64_t>(st.st_blocks) * 512 >= rounded ? rounded : size;
    *bytes = static_cast<uint32_t>(std::min<uint64_t>(held, 0xFFFFFFFFull / cluster * cluster));
    return DosError::ok;
}

// The order matters: stamp, sync, release the lock, close the descriptor. A second close finds no
// valid descriptor and answers ok, so the lock is not released twice.
DosError DirDrive::close(DriveFile& file) {
    auto& f = static_cast<DirFile&>(file);
    if (!f.fd.valid()) return DosError::ok;
    DosError result = DosError::ok;
    // Writes made after set_time moved the host's stamp, so the chosen one is put back; UTIME_OMIT
    // leaves the access time alone.
    if (f.time_pending) {
        changes_++;
        timespec times[2] = {{0, UTIME_OMIT}, f.mtime};
        futimens(f.fd.get(), times);
    }
    // What was written reaches the device before the handle is gone.
    if (f.written || f.time_pending) {
        // fdatasync may leave the modification time unsynced, so a new or stamped file needs the
        // full fsync.
        int rc = (f.created || f.time_pending) ? fsync(f.fd.get()) : fdatasync(f.fd.get());
        // Other failures, such as EINVAL from a file that cannot be synced, do not fail the close.
        if (rc != 0 && (errno == EIO || errno == EROFS)) result = DRIVE_CRITICAL;
    }
    // Drops one user of the key. The kept lock descriptor is a duplicate of the first writer's, so
    // the host frees the lock only when both are closed.
    if (f.locked) dir_release_lock(f.key);
    f.fd.reset(-1);
    open_files_.erase(&f);
    return result;
}

DosError DirDrive::get_time(DriveFile& file, uint16_t* time, uint16_t* date) {
    auto& f = static_cast<DirFile&>(file);
    // A stamp set through this handle is answered as set, even if later writes have moved the
    // host's.
    if (f.time_pending) {
        dos_time_from_unix(f.mtime.tv_sec, time, date);
        return DosError::ok;
    }
    struct stat st;
    if (fstat(f.fd.get(), &st) != 0) return dir_map_errno(errno, DosError::access_denied);
    dos_time_from_unix(st.st_mtime, time, date);
    return DosError::ok;
}

// The zero stamp becomes date 0x21, month 1 and day 1 of year field 0, which is 1 January 1980; a
// date of 0 has neither month nor day.
DosError DirDrive::set_time(DriveFile& file, uint16_t time, uint16_t date) {
    changes_++;
    auto& f = static_cast<DirFile&>(file);
    // Date 0 and time 0 stand for the earliest stamp DOS can hold.
    if (time == 0 && date == 0) date = (1 << 5) | 1;
    timespec stamp{dos_time_to_unix(time, date), 0};
    timespec times[2] = {{0, UTIME_OMIT}, stamp};
    // Set on the host at once, so that others see it before the close. On failure nothing is left
    // pending.
    if (futimens(f.fd.get(), times) != 0) return dir_map_errno(errno, DosError::access_denied);
    // Kept for the close, so that later writes do not move it.
    f.mtime = stamp;
    f.time_pending = true;
    return DosError::ok;
}
