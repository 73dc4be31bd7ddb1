// Names of the directory drive: delete, rename and attributes.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>

#include "drives/dir_drive_class.h"
#include "platform/dos.h"

// The host entry is unlinked by its host name, but the listing is keyed by DOS name, so the two
// steps use different names of one file.
DosError DirDrive::remove(const std::string& path) {
    changes_++;
    DirLocated loc;
    struct stat st;
    DosError err = locate_file(path, &loc, &st);
    if (err != DosError::ok) return err;
    // The read-only test also covers files with several links, so none of their names can be
    // deleted from here.
    if ((attributes(st, loc.entry.host) & DOS_ATTR_READ_ONLY) || dir_file_refused(DirFileKey{st.st_dev, st.st_ino}))
        return DosError::access_denied;
    if (unlinkat(loc.dir->get(), loc.entry.host.c_str(), 0) != 0) return dir_map_errno(errno, DosError::file_not_found);
    listing_changed(loc.dir->get(), &loc.entry.dos, nullptr);
    return DosError::ok;
}

// Both paths are walked and each refusal is decided before the host is touched. The new name
// becomes the host name exactly as DOS gave it, so an alias is not carried over.
DosError DirDrive::rename(const std::string& old_path, const std::string& new_path) {
    changes_++;
    DirLocated from, to;
    DosError err = locate_existing(old_path, &from);
    if (err != DosError::ok) return err;
    err = locate(new_path, &to);
    if (err != DosError::ok) return err;
    if (to.exists) return DosError::access_denied;  // never replaces
    for (unsigned char c : to.name)
        if (c >= 0x80) return DosError::access_denied;
    struct stat st, from_dir, to_dir;
    // The listing may be older than the entry, so type and identity come from a fresh status.
    if (fstatat(from.dir->get(), from.entry.host.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return dir_map_errno(errno, DosError::file_not_found);
    if (!visible(st)) return DosError::file_not_found;
    if (dir_file_refused(DirFileKey{st.st_dev, st.st_ino})) return DosError::access_denied;
    if (fstat(from.dir->get(), &from_dir) != 0 || fstat(to.dir->get(), &to_dir) != 0) return DosError::access_denied;
    // Inode numbers are unique only within one device, so both are compared.
    bool same_dir = from_dir.st_ino == to_dir.st_ino && from_dir.st_dev == to_dir.st_dev;
    if (S_ISDIR(st.st_mode) && !same_dir)
        return DosError::access_denied;  // a directory is renamed in place, never moved
    // `to.exists` knows only listed names; the flag makes the host refuse a name the listing
    // leaves out.
    if (renameat2(from.dir->get(), from.entry.host.c_str(), to.dir->get(), to.name.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno == EEXIST) return DosError::access_denied;
        if (errno != EINVAL && errno != ENOSYS) return dir_map_errno(errno, DosError::file_not_found);
        // A file system without the no-replace flag: look, then move.
        struct stat there;
        // Only ENOENT proves the name free. Any other failure of the look counts as taken.
        if (fstatat(to.dir->get(), to.name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT)
            return DosError::access_denied;
        if (renameat(from.dir->get(), from.entry.host.c_str(), to.dir->get(), to.name.c_str()) != 0)
            return dir_map_errno(errno, DosError::file_not_found);
    }
    DirName added{to.name, to.name, S_ISDIR(st.st_mode) != 0, DirShown()};
    // Open directories are kept by DOS path, so the old path and those below it must go, or they
    // would stay under a name that is no longer theirs.
    if (S_ISDIR(st.st_mode)) forget_handles(old_path);
    // Within one directory both calls update the same listing, first dropping the old name, then
    // adding the new one.
    listing_changed(from.dir->get(), &from.entry.dos, nullptr);
    listing_changed(to.dir->get(), nullptr, &added);
    return DosError::ok;
}

DosError DirDrive::get_attributes(const std::string& path, uint8_t* attribute) {
    // The root has no entry in a parent, and locate would answer path_not_found for it.
    if (drive_path_parts(path).empty()) {
        *attribute = DOS_ATTR_DIRECTORY;
        return DosError::ok;
    }
    DirLocated loc;
    DosError err = locate_existing(path, &loc);
    if (err != DosError::ok) return err;
    struct stat st;
    if (fstatat(loc.dir->get(), loc.entry.host.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return dir_map_errno(errno, DosError::file_not_found);
    if (!visible(st)) return DosError::file_not_found;
    *attribute = attributes(st, loc.entry.host);
    return DosError::ok;
}

// Only the read-only bit has an effect, through the host's write permissions. The volume bit is
// refused for files and directories alike; a directory accepts the rest unchanged.
DosError DirDrive::set_attributes(const std::string& path, uint8_t attribute) {
    changes_++;
    DirLocated loc;
    DosError err = locate_existing(path, &loc);
    if (err != DosError::ok) return err;
    if (attribute & DOS_ATTR_VOLUME) return DosError::access_denied;
    if (loc.entry.directory) return DosError::ok;  // hidden, system and archive bits are accepted and not kept
    if (attribute & DOS_ATTR_DIRECTORY) return DosError::access_denied;
    // O_PATH needs no read permission on the file, and holding the descriptor keeps the checks and
    // the chmod on the same inode.
    HostFd fd(openat(loc.dir->get(), loc.entry.host.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) return dir_map_errno(errno, DosError::file_not_found);
    struct stat st;
    if (fstat(fd.get(), &st) != 0) return dir_map_errno(errno, DosError::file_not_found);
    if (!visible(st) || !S_ISREG(st.st_mode)) return DosError::file_not_found;
    mode_t mode = st.st_mode & 07777;
    if (attribute & DOS_ATTR_READ_ONLY) {
        if (st.st_nlink > 1) return DosError::ok;  // shown read-only already; its permissions are shared
        // Setting removes write permission for everyone, 0644 to 0444; clearing gives it back to
        // the owner alone, so 0444 becomes 0644 but 0466 would come back from 0444 as 0644 too.
        mode &= ~static_cast<mode_t>(0222);
    } else {
        // A file with several names stays read-only: wiping it would destroy
        // data that names outside the drive share.
        if (st.st_nlink > 1) return DosError::access_denied;
        mode |= S_IWUSR;
    }
    // With nothing to change, chmod is skipped, as it would still move the file's change time.
    if (mode == (st.st_mode & 07777)) return DosError::ok;
    char proc_path[64];
    // fchmod does not work on an O_PATH descriptor, so the mode is changed through its /proc
    // entry, which leads to the open inode whatever its name is now.
    snprintf(proc_path, sizeof proc_path, "/proc/self/fd/%d", fd.get());
    if (chmod(proc_path, mode) != 0) return dir_map_errno(errno, DosError::access_denied);
    return DosError::ok;
}
