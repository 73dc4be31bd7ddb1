// Names of the directory drive: delete, rename and attributes.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>

#include "drives/dir_drive_class.h"
#include "platform/dos.h"

uint16_t DirDrive::remove(const std::string& path) {
    changes_++;
    DirLocated loc;
    struct stat st;
    uint16_t err = locate_file(path, &loc, &st);
    if (err) return err;
    if ((attributes(st, loc.entry.host) & DOS_ATTR_READ_ONLY) || dir_file_refused(DirFileKey{st.st_dev, st.st_ino}))
        return DOS_ERR_ACCESS_DENIED;
    if (unlinkat(loc.dir->get(), loc.entry.host.c_str(), 0) != 0) return dir_map_errno(errno, DOS_ERR_FILE_NOT_FOUND);
    listing_changed(loc.dir->get(), &loc.entry.dos, nullptr);
    return 0;
}

uint16_t DirDrive::rename(const std::string& old_path, const std::string& new_path) {
    changes_++;
    DirLocated from, to;
    uint16_t err = locate_existing(old_path, &from);
    if (err) return err;
    err = locate(new_path, &to);
    if (err) return err;
    if (to.exists) return DOS_ERR_ACCESS_DENIED;  // never replaces
    for (unsigned char c : to.name)
        if (c >= 0x80) return DOS_ERR_ACCESS_DENIED;
    struct stat st, from_dir, to_dir;
    if (fstatat(from.dir->get(), from.entry.host.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return dir_map_errno(errno, DOS_ERR_FILE_NOT_FOUND);
    if (!visible(st)) return DOS_ERR_FILE_NOT_FOUND;
    if (dir_file_refused(DirFileKey{st.st_dev, st.st_ino})) return DOS_ERR_ACCESS_DENIED;
    if (fstat(from.dir->get(), &from_dir) != 0 || fstat(to.dir->get(), &to_dir) != 0) return DOS_ERR_ACCESS_DENIED;
    bool same_dir = from_dir.st_ino == to_dir.st_ino && from_dir.st_dev == to_dir.st_dev;
    if (S_ISDIR(st.st_mode) && !same_dir) return DOS_ERR_ACCESS_DENIED;  // a directory is renamed in place, never moved
    if (renameat2(from.dir->get(), from.entry.host.c_str(), to.dir->get(), to.name.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno == EEXIST) return DOS_ERR_ACCESS_DENIED;
        if (errno != EINVAL && errno != ENOSYS) return dir_map_errno(errno, DOS_ERR_FILE_NOT_FOUND);
        // A file system without the no-replace flag: look, then move.
        struct stat there;
        if (fstatat(to.dir->get(), to.name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT)
            return DOS_ERR_ACCESS_DENIED;
        if (renameat(from.dir->get(), from.entry.host.c_str(), to.dir->get(), to.name.c_str()) != 0)
            return dir_map_errno(errno, DOS_ERR_FILE_NOT_FOUND);
    }
    DirName added{to.name, to.name, S_ISDIR(st.st_mode) != 0, DirShown()};
    if (S_ISDIR(st.st_mode)) forget_handles(old_path);
    listing_changed(from.dir->get(), &from.entry.dos, nullptr);
    listing_changed(to.dir->get(), nullptr, &added);
    return 0;
}

uint16_t DirDrive::get_attributes(const std::string& path, uint8_t* attribute) {
    if (drive_path_parts(path).empty()) {
        *attribute = DOS_ATTR_DIRECTORY;
        return 0;
    }
    DirLocated loc;
    uint16_t err = locate_existing(path, &loc);
    if (err) return err;
    struct stat st;
    if (fstatat(loc.dir->get(), loc.entry.host.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return dir_map_errno(errno, DOS_ERR_FILE_NOT_FOUND);
    if (!visible(st)) return DOS_ERR_FILE_NOT_FOUND;
    *attribute = attributes(st, loc.entry.host);
    return 0;
}

uint16_t DirDrive::set_attributes(const std::string& path, uint8_t attribute) {
    changes_++;
    DirLocated loc;
    uint16_t err = locate_existing(path, &loc);
    if (err) return err;
    if (attribute & DOS_ATTR_VOLUME) return DOS_ERR_ACCESS_DENIED;
    if (loc.entry.directory) return 0;  // hidden, system and archive bits are accepted and not kept
    if (attribute & DOS_ATTR_DIRECTORY) return DOS_ERR_ACCESS_DENIED;
    HostFd fd(openat(loc.dir->get(), loc.entry.host.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) return dir_map_errno(errno, DOS_ERR_FILE_NOT_FOUND);
    struct stat st;
    if (fstat(fd.get(), &st) != 0) return dir_map_errno(errno, DOS_ERR_FILE_NOT_FOUND);
    if (!visible(st) || !S_ISREG(st.st_mode)) return DOS_ERR_FILE_NOT_FOUND;
    mode_t mode = st.st_mode & 07777;
    if (attribute & DOS_ATTR_READ_ONLY) {
        if (st.st_nlink > 1) return 0;  // shown read-only already; its permissions are shared
        mode &= ~static_cast<mode_t>(0222);
    } else {
        // A file with several names stays read-only: wiping it would destroy
        // data that names outside the drive share.
        if (st.st_nlink > 1) return DOS_ERR_ACCESS_DENIED;
        mode |= S_IWUSR;
    }
    if (mode == (st.st_mode & 07777)) return 0;
    char proc_path[64];
    snprintf(proc_path, sizeof proc_path, "/proc/self/fd/%d", fd.get());
    if (chmod(proc_path, mode) != 0) return dir_map_errno(errno, DOS_ERR_ACCESS_DENIED);
    return 0;
}
