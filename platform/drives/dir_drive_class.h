// The inside of the directory drive: the drive class and what its files
// share.  One file a concern: the locks (dir_drive_locks.cpp), host errors
// as DOS codes (dir_drive_errors.cpp), the listings of host directories
// (dir_drive_listing.cpp), the walk of a path from the cache of open
// directories (dir_drive_paths.cpp), searches (dir_drive_search.cpp), files
// (dir_drive_files.cpp), names (dir_drive_names.cpp), space, layout and
// opening (dir_drive.cpp).
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "drives/dir_drive.h"
#include "drives/drive.h"

using DirFileKey = std::pair<uint64_t, uint64_t>;  // device, inode

// ---- the locks this run holds, the files it refuses ----

// Takes this run's exclusive lock on the file `fd` is open on (shared by
// every handle of the run that writes it): false when another program
// holds one.
[[nodiscard]] bool dir_take_lock(int fd, DirFileKey key);
// One handle fewer on the lock; the last one drops it.
void dir_release_lock(DirFileKey key);
// The file is one that no directory drive may open (dir_drive_refuse_file).
bool dir_file_refused(DirFileKey key);

// ---- host errors ----

// The DOS code of a host error: `missing` for ENOENT (2 or 3, as the call
// needs), DRIVE_CRITICAL for an I/O error or a read-only file system.
DosError dir_map_errno(int e, DosError missing);

// ---- small helpers ----

// A host descriptor that is closed with its owner.
class HostFd {
public:
    HostFd() = default;
    explicit HostFd(int fd) : fd_(fd) {}
    HostFd(const HostFd&) = delete;
    HostFd& operator=(const HostFd&) = delete;
    HostFd(HostFd&& other) noexcept : fd_(other.release()) {}
    HostFd& operator=(HostFd&& other) noexcept {
        reset(other.release());
        return *this;
    }
    ~HostFd() { reset(-1); }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd) {
        if (fd_ >= 0) close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

// An open host directory, shared by the cache of open directories, the
// listings and the call that works in it: whichever lets go last closes it,
// so the cache may drop a directory while a call still works there.
using DirRef = std::shared_ptr<const HostFd>;

// ---- the drive ----

// What a listing holds serves searches for a while without a look at the
// host: its names for LISTING_LIFETIME_NS after the directory was read or
// last found as it was (its modification and change times), what an entry
// shows for as long after the entry was looked at, while the drive has
// changed nothing since (a file another program changes in place leaves its
// directory as it was).  So a search lists from one pass over its directory;
// what this drive changes shows at once, what another program changes in the
// next search or within that time.
constexpr uint64_t LISTING_LIFETIME_NS = 1000000000ull;

// What a search shows of an entry, as the pass that read the directory or
// a later look at the entry found it.
struct DirShown {
    uint8_t attribute = 0;
    uint16_t time = 0, date = 0;
    uint32_t size = 0;
    uint64_t taken_ns = 0;  // by the monotonic clock; 0 when not taken
    uint64_t changes = 0;   // the drive's count of its own changes then
};

struct DirName {
    std::string dos;   // "README.TXT"
    std::string host;  // "ReadMe.txt"
    bool directory;
    DirShown shown;
};

// The names of one host directory, by their DOS names (in byte order).
// A map, so that the program's own changes cost log n each.
using DirNameMap = std::map<std::string, DirName>;

// A directory's names, kept while the directory stays as it was (its
// modification and change times tell), with the directory itself held open
// so that a search goes on in it without walking its path again.
struct DirListing {
    dev_t dev = 0;
    ino_t ino = 0;
    timespec mtime{}, ctime{};
    uint64_t checked_ns = 0;  // when the directory last showed those times
    DirShown parent;          // what ".." shows, as the walk that reached it found it
    DirNameMap names;
    uint64_t last_use = 0;
    DirRef dir;
};

// A directory the drive keeps open under the DOS path it was reached by
// ("\DIR\SUB"), with its host name in its parent and its identity.  It
// serves a later walk of that path only while its parent, reached the same
// way, still holds an entry of that name that is this very directory (the
// inode of a directory held open cannot be reused): a directory moved away,
// swapped for a link or covered by a mount fails the check, and the walk goes
// on from its parent as on a first visit.
struct DirHandle {
    std::string host;
    DirRef dir;
    dev_t dev = 0;
    ino_t ino = 0;
    uint64_t last_use = 0;
};

// A directory a walk reached: open, with its status and its parent's (but
// for the root) as the walk found them.
struct DirAt {
    DirRef dir;
    struct stat st {};
    bool has_parent = false;
    struct stat parent {};
};

struct DirFile : DriveFile {
    HostFd fd;  // closed by close(), or with the file
    DirFileKey key{};
    bool locked = false;
    bool created = false;
    bool written = false;
    bool time_pending = false;
    timespec mtime{};
};

// A path's last component and the directory it lies in.
struct DirLocated {
    DirRef dir;
    std::string name;  // the DOS name asked for
    bool exists = false;
    DirName entry;  // when it exists
};

constexpr size_t LISTINGS_KEPT = 16;
// Open directories kept by DOS path: the deepest DOS path has 31 components.
constexpr size_t HANDLES_KEPT = 32;

// What the absolute sector calls give on a directory drive: drive not
// ready (the BIOS's time-out 80h, DOS's error 02h), as on a network drive.
constexpr DosError SECTORS_NOT_READY = DosError{0x8002};

class DirDrive : public Drive {
public:
    DirDrive(int root_fd, dev_t dev) : root_(std::make_shared<HostFd>(root_fd)), dev_(dev) {}

    bool is_image() const override { return false; }

    [[nodiscard]] DosError open(const std::string& path, FileAccess access, std::unique_ptr<DriveFile>* file) override;
    [[nodiscard]] DosError create(const std::string& path, uint8_t attribute,
                                  std::unique_ptr<DriveFile>* file) override;
    [[nodiscard]] DosError read(DriveFile& file, uint32_t position, void* buffer, uint32_t count,
                                uint32_t* done) override;
    [[nodiscard]] DosError write(DriveFile& file, uint32_t position, const void* buffer, uint32_t count,
                                 uint32_t* done) override;
    uint32_t size(DriveFile& file) override;
    [[nodiscard]] DosError held_bytes(DriveFile& file, uint32_t* bytes) override;
    [[nodiscard]] DosError close(DriveFile& file) override;
    [[nodiscard]] DosError get_time(DriveFile& file, uint16_t* time, uint16_t* date) override;
    [[nodiscard]] DosError set_time(DriveFile& file, uint16_t time, uint16_t date) override;
    [[nodiscard]] DosError remove(const std::string& path) override;
    [[nodiscard]] DosError rename(const std::string& old_path, const std::string& new_path) override;
    [[nodiscard]] DosError get_attributes(const std::string& path, uint8_t* attribute) override;
    [[nodiscard]] DosError set_attributes(const std::string& path, uint8_t attribute) override;
    [[nodiscard]] DosError find(const std::string& dir, const char pattern[11], uint8_t mask, std::string* cursor,
                                DriveEntry* entry) override;
    void free_space(uint32_t* sectors_per_cluster, uint32_t* free_clusters, uint32_t* bytes_per_sector,
                    uint32_t* total_clusters) override;
    void layout(DriveLayout* out) override;
    uint16_t ioctl_attributes() const override { return DRIVE_REMOTE; }
    [[nodiscard]] DosError read_sectors(uint32_t, uint32_t, std::span<uint8_t>) override { return SECTORS_NOT_READY; }
    [[nodiscard]] DosError write_sectors(uint32_t, uint32_t, std::span<const uint8_t>) override {
        return SECTORS_NOT_READY;
    }
    [[nodiscard]] int flush() override;

    // The host name behind a canonical path's last component: 0, or 2 when
    // the directory holds no such entry, 3 when the path leads nowhere.
    [[nodiscard]] DosError host_name(const std::string& path, std::string* host);

private:
    // A cluster is 512 bytes shifted by this: the host file system's block
    // size, from 512 bytes to 32 KB.
    unsigned cluster_shift() const;
    // The listing of the directory `at` holds, read again when its status
    // shows it changed.
    DirListing* listing(const DirAt& at);
    DirListing* resume_listing(uint64_t dev, uint64_t ino);
    [[nodiscard]] bool refresh_listing(const struct stat& st, DirListing* slot);
    [[nodiscard]] bool build_listing(int dir_fd, DirListing* out);
    void listing_changed(int dir_fd, const std::string* removed, const DirName* added);
    // The directory of the first `count` components of `parts`.
    [[nodiscard]] DosError open_dir(const std::vector<std::string>& parts, size_t count, DirAt* out);
    // The child `name` of the directory `parent`, from the cache of open
    // directories when it still holds there, else opened and kept.
    [[nodiscard]] DosError open_child(const DirAt& parent, const std::string& path, const DirName& name, DirAt* out);
    // Forgets the open directories at `path` and below (this drive renamed it).
    void forget_handles(const std::string& path);
    [[nodiscard]] DosError locate(const std::string& path, DirLocated* out);
    // An existing entry, file or directory: 0, or 2 when there is none.
    [[nodiscard]] DosError locate_existing(const std::string& path, DirLocated* out);
    // An existing regular file the drive shows, with its status; 2 or 5 otherwise.
    [[nodiscard]] DosError locate_file(const std::string& path, DirLocated* out, struct stat* st);
    bool visible(const struct stat& st) const {
        return st.st_dev == dev_ && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode));
    }
    uint8_t attributes(const struct stat& st, const std::string& host) const;
    DirShown shown_of(const struct stat& st, const std::string& host, uint64_t now) const;
    bool shown_is_current(const DirShown& shown, uint64_t now) const {
        return shown.taken_ns != 0 && shown.changes == changes_ && now - shown.taken_ns < LISTING_LIFETIME_NS;
    }
    [[nodiscard]] DosError open_located(DirLocated& loc, int flags, const struct stat& st, bool writing,
                                        std::unique_ptr<DriveFile>* file);

    DirRef root_;
    dev_t dev_;
    std::vector<DirListing> listings_;
    std::unordered_map<std::string, DirHandle> handles_;  // by DOS path
    uint64_t use_clock_ = 0;
    uint64_t changes_ = 0;  // counts what this drive wrote, cut, stamped, renamed or deleted
    std::unordered_set<DirFile*> open_files_;
};
