// Directory drives: a host directory shown as a DOS drive.
#include "drives/dir_drive.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/host_calls.h"
#include "drives/dos_names.h"
#include "drives/dos_time.h"
#include "platform/dos.h"

namespace {

using FileKey = std::pair<uint64_t, uint64_t>;  // device, inode

// ---- process-wide state: the locks this run holds, the files it refuses ----

// One exclusive lock per host file, shared by every handle of this run that
// has the file open for writing.  The lock lives on a descriptor of its own,
// so closing the handle that took it does not drop it while others remain.
struct HeldLock {
    int fd;
    int users;
};
std::map<FileKey, HeldLock> held_locks;
std::set<FileKey> refused_files;

bool take_lock(int fd, FileKey key)
{
    auto it = held_locks.find(key);
    if (it != held_locks.end()) {
        it->second.users++;
        return true;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        return false;
    int keep = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (keep < 0) {
        flock(fd, LOCK_UN);
        return false;
    }
    held_locks[key] = HeldLock{keep, 1};
    return true;
}

void release_lock(FileKey key)
{
    auto it = held_locks.find(key);
    if (it == held_locks.end())
        return;
    if (--it->second.users == 0) {
        close(it->second.fd);
        held_locks.erase(it);
    }
}

// ---- small helpers ----

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept
    {
        reset(other.release());
        return *this;
    }
    ~Fd() { reset(-1); }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release()
    {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd)
    {
        if (fd_ >= 0)
            close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

uint16_t map_errno(int e, uint16_t missing)
{
    switch (e) {
    case ENOENT:
        return missing;
    case ENOTDIR:
    case ENAMETOOLONG:
        return 3;
    case EMFILE:
    case ENFILE:
        return 4;
    case EXDEV:
        return 17;
    case EIO:
    case EROFS:
        return DRIVE_CRITICAL;
    default:
        return 5;
    }
}

bool same_time(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

std::vector<std::string> split_path(const std::string& path)
{
    std::vector<std::string> parts;
    size_t i = 0;
    while (i < path.size()) {
        while (i < path.size() && path[i] == '\\')
            i++;
        size_t start = i;
        while (i < path.size() && path[i] != '\\')
            i++;
        if (i > start)
            parts.push_back(path.substr(start, i - start));
    }
    return parts;
}

void put16(uint8_t* p, unsigned v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// ---- the drive ----

// What a search shows of an entry, as the pass that read the directory or
// a later look at the entry found it.  It serves while it is younger than
// SHOWN_LIFETIME_NS and the drive has changed nothing since (a file another
// program changes in place leaves its directory as it was).
struct Shown {
    uint8_t attribute = 0;
    uint16_t time = 0, date = 0;
    uint32_t size = 0;
    uint64_t taken_ns = 0;  // by the monotonic clock; 0 when not taken
    uint64_t changes = 0;   // the drive's count of its own changes then
};

constexpr uint64_t SHOWN_LIFETIME_NS = 1000000000ull;

struct Name {
    std::string dos;   // "README.TXT"
    std::string host;  // "ReadMe.txt"
    bool directory;
    Shown shown;
};

// The names of one host directory, by their DOS names (in byte order).
// A map, so that the program's own changes cost log n each.
using NameMap = std::map<std::string, Name>;

// A directory's names, kept while the directory stays as it was (its
// modification and change times tell), with the directory itself held open
// so that a search goes on in it without walking its path again.
struct Listing {
    dev_t dev = 0;
    ino_t ino = 0;
    timespec mtime{}, ctime{};
    NameMap names;
    uint64_t last_use = 0;
    Fd dir;
};

struct DirFile : DriveFile {
    int fd = -1;
    FileKey key{};
    bool locked = false;
    bool created = false;
    bool written = false;
    bool time_pending = false;
    timespec mtime{};
};

// A path's last component and the directory it lies in.
struct Located {
    Fd dir;
    std::string name;  // the DOS name asked for
    bool exists = false;
    Name entry;        // when it exists
};

constexpr size_t LISTINGS_KEPT = 16;

class DirDrive : public Drive {
public:
    DirDrive(int root_fd, dev_t dev) : root_(root_fd), dev_(dev) {}

    bool is_image() const override { return false; }

    uint16_t open(const std::string& path, uint8_t access, std::unique_ptr<DriveFile>* file) override;
    uint16_t create(const std::string& path, uint8_t attribute, std::unique_ptr<DriveFile>* file) override;
    uint16_t read(DriveFile& file, uint32_t position, void* buffer, uint32_t count, uint32_t* done) override;
    uint16_t write(DriveFile& file, uint32_t position, const void* buffer, uint32_t count, uint32_t* done) override;
    uint32_t size(DriveFile& file) override;
    uint16_t close(DriveFile& file) override;
    uint16_t get_time(DriveFile& file, uint16_t* time, uint16_t* date) override;
    uint16_t set_time(DriveFile& file, uint16_t time, uint16_t date) override;
    uint16_t remove(const std::string& path) override;
    uint16_t rename(const std::string& old_path, const std::string& new_path) override;
    uint16_t get_attributes(const std::string& path, uint8_t* attribute) override;
    uint16_t set_attributes(const std::string& path, uint8_t attribute) override;
    uint16_t find(const std::string& dir, const char pattern[11], uint8_t mask, std::string* cursor,
                  DriveEntry* entry) override;
    void free_space(uint16_t* sectors_per_cluster, uint16_t* free_clusters, uint16_t* bytes_per_sector,
                    uint16_t* total_clusters) override;
    void drive_params(uint8_t drive_number, uint8_t out[18]) override;
    uint16_t ioctl_attributes() const override { return 0x1000; }
    uint16_t read_sectors(uint32_t, uint32_t, void*) override { return 0x8002; }
    uint16_t write_sectors(uint32_t, uint32_t, const void*) override { return 0x8002; }
    void flush() override;

private:
    Listing* listing(int dir_fd);
    Listing* resume_listing(uint64_t dev, uint64_t ino);
    bool refresh_listing(int dir_fd, const struct stat& st, Listing* slot);
    bool build_listing(int dir_fd, Listing* out);
    void listing_changed(int dir_fd, const std::string* removed, const Name* added);
    uint16_t open_dir(const std::vector<std::string>& parts, size_t count, Fd* out);
    uint16_t locate(const std::string& path, Located* out);
    // An existing regular file the drive shows, with its status; 2 or 5 otherwise.
    uint16_t locate_file(const std::string& path, Located* out, struct stat* st);
    bool visible(const struct stat& st) const
    {
        return st.st_dev == dev_ && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode));
    }
    uint8_t attributes(const struct stat& st, const std::string& host) const;
    Shown shown_of(const struct stat& st, const std::string& host, uint64_t now) const;
    bool shown_is_current(const Shown& shown, uint64_t now) const
    {
        return shown.taken_ns != 0 && shown.changes == changes_ && now - shown.taken_ns < SHOWN_LIFETIME_NS;
    }
    uint16_t open_located(Located& loc, int flags, const struct stat& st, bool writing,
                          std::unique_ptr<DriveFile>* file);

    Fd root_;
    dev_t dev_;
    std::vector<Listing> listings_;
    uint64_t use_clock_ = 0;
    uint64_t changes_ = 0;  // counts what this drive wrote, cut, stamped, renamed or deleted
    std::unordered_set<DirFile*> open_files_;
};

// ---- listings ----

bool DirDrive::build_listing(int dir_fd, Listing* out)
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
        Shown shown;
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
            out->names.emplace(upper, Name{upper, hosts[i].name, hosts[i].directory, hosts[i].shown});
        else
            need_alias.push_back(i);
    }
    for (size_t i : need_alias) {
        for (unsigned k = 1;; k++) {
            std::string alias = host_name_alias(hosts[i].name, k);
            if (alias.empty())
                break;  // no suffix left: the entry stays unseen
            if (out->names.emplace(alias, Name{alias, hosts[i].name, hosts[i].directory, hosts[i].shown}).second)
                break;
        }
    }
    return true;
}

Listing* DirDrive::listing(int dir_fd)
{
    struct stat st;
    if (fstat(dir_fd, &st) != 0)
        return nullptr;
    Listing* slot = nullptr;
    for (Listing& l : listings_) {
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
                                      [](const Listing& a, const Listing& b) { return a.last_use < b.last_use; });
        }
    }
    // The directory may be another one under a reused inode number: the
    // listing holds this one from now on.
    slot->dir.reset(fcntl(dir_fd, F_DUPFD_CLOEXEC, 0));
    return refresh_listing(dir_fd, st, slot) ? slot : nullptr;
}

// Reads the directory again into `slot`; `st` is the directory's status.
bool DirDrive::refresh_listing(int dir_fd, const struct stat& st, Listing* slot)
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
Listing* DirDrive::resume_listing(uint64_t dev, uint64_t ino)
{
    for (Listing& l : listings_) {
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
void DirDrive::listing_changed(int dir_fd, const std::string* removed, const Name* added)
{
    struct stat st;
    if (fstat(dir_fd, &st) != 0)
        return;
    for (Listing& l : listings_) {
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

const Name* find_name(const Listing* l, const std::string& dos)
{
    auto it = l->names.find(dos);
    return it != l->names.end() ? &it->second : nullptr;
}

uint16_t DirDrive::open_dir(const std::vector<std::string>& parts, size_t count, Fd* out)
{
    Fd cur(openat(root_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!cur.valid())
        return map_errno(errno, 3) == DRIVE_CRITICAL ? DRIVE_CRITICAL : 3;
    for (size_t i = 0; i < count; i++) {
        Listing* l = listing(cur.get());
        const Name* n = l ? find_name(l, parts[i]) : nullptr;
        if (!n || !n->directory)
            return 3;
        Fd next(openat(cur.get(), n->host.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.valid())
            return errno == EIO ? DRIVE_CRITICAL : errno == EMFILE || errno == ENFILE ? 4 : 3;
        struct stat st;
        if (fstat(next.get(), &st) != 0 || !visible(st))
            return 3;
        cur = std::move(next);
    }
    *out = std::move(cur);
    return 0;
}

uint16_t DirDrive::locate(const std::string& path, Located* out)
{
    std::vector<std::string> parts = split_path(path);
    if (parts.empty())
        return 3;  // the root has no name of its own
    uint16_t err = open_dir(parts, parts.size() - 1, &out->dir);
    if (err)
        return err;
    out->name = parts.back();
    Listing* l = listing(out->dir.get());
    if (!l)
        return 3;
    const Name* n = find_name(l, out->name);
    out->exists = n != nullptr;
    if (n)
        out->entry = *n;
    return 0;
}

uint8_t DirDrive::attributes(const struct stat& st, const std::string& host) const
{
    uint8_t attr = S_ISDIR(st.st_mode) ? DOS_ATTR_DIRECTORY : DOS_ATTR_ARCHIVE;
    if (!S_ISDIR(st.st_mode) && (!(st.st_mode & S_IWUSR) || st.st_nlink > 1))
        attr |= 0x01;
    if (!host.empty() && host[0] == '.')
        attr |= 0x02;
    return attr;
}

Shown DirDrive::shown_of(const struct stat& st, const std::string& host, uint64_t now) const
{
    Shown shown;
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

void fill_entry(const char* name, const Shown& shown, DriveEntry* entry)
{
    std::memset(entry, 0, sizeof *entry);
    std::strncpy(entry->name, name, sizeof entry->name - 1);
    entry->attribute = shown.attribute;
    entry->time = shown.time;
    entry->date = shown.date;
    entry->size = shown.size;
}

// ---- searches ----

// A search's resume token: the directory it runs in (device and inode) and
// the last name it returned ("." and ".." included), empty before the first.
struct SearchCursor {
    uint64_t dev = 0, ino = 0;
    std::string last;
};

constexpr size_t CURSOR_HEAD = 2 * sizeof(uint64_t);

std::string cursor_text(const SearchCursor& c)
{
    std::string out(CURSOR_HEAD, '\0');
    std::memcpy(&out[0], &c.dev, sizeof c.dev);
    std::memcpy(&out[sizeof c.dev], &c.ino, sizeof c.ino);
    return out + c.last;
}

bool read_cursor(const std::string& text, SearchCursor* c)
{
    if (text.size() <= CURSOR_HEAD)
        return false;
    std::memcpy(&c->dev, text.data(), sizeof c->dev);
    std::memcpy(&c->ino, text.data() + sizeof c->dev, sizeof c->ino);
    c->last = text.substr(CURSOR_HEAD);
    return true;
}

uint16_t DirDrive::find(const std::string& dir, const char pattern[11], uint8_t mask, std::string* cursor,
                        DriveEntry* entry)
{
    SearchCursor at;
    bool resuming = read_cursor(*cursor, &at);
    Listing* l = resuming ? resume_listing(at.dev, at.ino) : nullptr;
    std::vector<std::string> parts = split_path(dir);
    Fd walked;
    if (!l) {
        uint16_t err = open_dir(parts, parts.size(), &walked);
        if (err)
            return err == DRIVE_CRITICAL ? DRIVE_CRITICAL : 3;
        if (mask == 0x08)
            return 18;  // a directory drive has no volume label
        l = listing(walked.get());
        if (!l)
            return 3;
    }
    if (mask == 0x08)
        return 18;
    int d = l->dir.valid() ? l->dir.get() : walked.get();
    SearchCursor next;
    next.dev = static_cast<uint64_t>(l->dev);
    next.ino = static_cast<uint64_t>(l->ino);

    // Phases: 0 start, 1 and 2 after "." and "..", 3 after the last name.
    int phase = !resuming ? 0 : at.last == "." ? 1 : at.last == ".." ? 2 : 3;
    if (!parts.empty() && (mask & 0x10)) {
        static const char DOT[11] = {'.', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
        static const char DOTDOT[11] = {'.', '.', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
        struct stat st;
        if (phase < 1 && dos_fcb_match(pattern, DOT) && fstat(d, &st) == 0) {
            fill_entry(".", shown_of(st, "", 0), entry);
            next.last = ".";
            *cursor = cursor_text(next);
            return 0;
        }
        if (phase < 2 && dos_fcb_match(pattern, DOTDOT) && fstatat(d, "..", &st, 0) == 0) {
            fill_entry("..", shown_of(st, "", 0), entry);
            next.last = "..";
            *cursor = cursor_text(next);
            return 0;
        }
    }
    uint64_t now = monotonic_ns();
    auto it = phase == 3 ? l->names.upper_bound(at.last) : l->names.begin();
    for (; it != l->names.end(); ++it) {
        Name& n = it->second;
        // What the name alone tells is looked at before the entry itself.
        if ((n.directory && !(mask & 0x10)) || (!n.host.empty() && n.host[0] == '.' && !(mask & 0x02)))
            continue;
        char fcb[11];
        if (!dos_name_to_fcb(n.dos.data(), n.dos.size(), false, fcb) || !dos_fcb_match(pattern, fcb))
            continue;
        if (!shown_is_current(n.shown, now)) {
            struct stat st;
            if (fstatat(d, n.host.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !visible(st))
                continue;
            n.shown = shown_of(st, n.host, now);
        }
        if (n.shown.attribute & (0x02 | 0x04 | 0x10) & ~mask)
            continue;
        fill_entry(n.dos.c_str(), n.shown, entry);
        next.last = n.dos;
        *cursor = cursor_text(next);
        return 0;
    }
    return 18;
}

// ---- files ----

uint16_t DirDrive::open_located(Located& loc, int flags, const struct stat& expected, bool writing,
                                std::unique_ptr<DriveFile>* file)
{
    Fd fd(openat(loc.dir.get(), loc.entry.host.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
    if (!fd.valid())
        return map_errno(errno, 2);
    struct stat st;
    if (fstat(fd.get(), &st) != 0)
        return map_errno(errno, 2);
    // The entry must still be the file that was looked at.
    if (!S_ISREG(st.st_mode) || st.st_dev != dev_ || st.st_ino != expected.st_ino)
        return 5;
    FileKey key{st.st_dev, st.st_ino};
    if (refused_files.count(key))
        return 5;
    auto f = std::make_unique<DirFile>();
    f->key = key;
    if (writing) {
        if (!take_lock(fd.get(), key))
            return 5;
        f->locked = true;
    }
    f->fd = fd.release();
    open_files_.insert(f.get());
    *file = std::move(f);
    return 0;
}

uint16_t DirDrive::locate_file(const std::string& path, Located* loc, struct stat* st)
{
    uint16_t err = locate(path, loc);
    if (err)
        return err;
    if (!loc->exists)
        return 2;
    if (loc->entry.directory)
        return 5;
    if (fstatat(loc->dir.get(), loc->entry.host.c_str(), st, AT_SYMLINK_NOFOLLOW) != 0)
        return map_errno(errno, 2);
    if (!visible(*st) || !S_ISREG(st->st_mode))
        return 2;
    return 0;
}

uint16_t DirDrive::open(const std::string& path, uint8_t access, std::unique_ptr<DriveFile>* file)
{
    Located loc;
    struct stat st;
    uint16_t err = locate_file(path, &loc, &st);
    if (err)
        return err;
    if (static_cast<uint64_t>(st.st_size) >= DIR_DRIVE_SIZE_LIMIT)
        return 5;  // no program works on part of a file believing it has all of it
    bool writing = access != 0;
    if (writing && (attributes(st, loc.entry.host) & 0x01))
        return 5;
    int flags = access == 0 ? O_RDONLY : access == 1 ? O_WRONLY : O_RDWR;
    return open_located(loc, flags, st, writing, file);
}

uint16_t DirDrive::create(const std::string& path, uint8_t attribute, std::unique_ptr<DriveFile>* file)
{
    changes_++;
    if (attribute & (0x08 | 0x10))
        return 5;
    Located loc;
    uint16_t err = locate(path, &loc);
    if (err)
        return err;
    if (loc.exists) {
        if (loc.entry.directory)
            return 5;
        struct stat st;
        if (fstatat(loc.dir.get(), loc.entry.host.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return map_errno(errno, 5);
        if (!visible(st) || !S_ISREG(st.st_mode) || (attributes(st, loc.entry.host) & 0x01))
            return 5;
        // Lock before cutting: a file another program holds is left whole.
        err = open_located(loc, O_RDWR, st, true, file);
        if (err)
            return err;
        auto& f = static_cast<DirFile&>(**file);
        if (ftruncate(f.fd, 0) != 0) {
            uint16_t code = map_errno(errno, 5);
            close(f);
            file->reset();
            return code;
        }
        f.written = true;
        return 0;
    }
    for (unsigned char c : loc.name)
        if (c >= 0x80)
            return 5;  // a host name is never made of bytes beyond ASCII
    mode_t mode = (attribute & 0x01) ? 0444 : 0666;
    Fd fd(openat(loc.dir.get(), loc.name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                 mode));
    if (!fd.valid())
        return errno == EEXIST ? 5 : map_errno(errno, 3);
    struct stat st;
    if (fstat(fd.get(), &st) != 0)
        return map_errno(errno, 5);
    auto f = std::make_unique<DirFile>();
    f->key = FileKey{st.st_dev, st.st_ino};
    if (!take_lock(fd.get(), f->key)) {
        unlinkat(loc.dir.get(), loc.name.c_str(), 0);
        return 5;
    }
    f->locked = true;
    f->created = true;
    f->written = true;
    f->fd = fd.release();
    open_files_.insert(f.get());
    Name added{loc.name, loc.name, false, Shown()};
    listing_changed(loc.dir.get(), nullptr, &added);
    *file = std::move(f);
    return 0;
}

uint16_t DirDrive::read(DriveFile& file, uint32_t position, void* buffer, uint32_t count, uint32_t* done)
{
    auto& f = static_cast<DirFile&>(file);
    uint32_t got = 0;
    while (got < count) {
        ssize_t n = pread(f.fd, static_cast<uint8_t*>(buffer) + got, count - got,
                          static_cast<off_t>(position) + got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *done = got;
            return map_errno(errno, 5);
        }
        if (n == 0)
            break;
        got += static_cast<uint32_t>(n);
    }
    *done = got;
    return 0;
}

uint16_t DirDrive::write(DriveFile& file, uint32_t position, const void* buffer, uint32_t count, uint32_t* done)
{
    changes_++;
    auto& f = static_cast<DirFile&>(file);
    *done = 0;
    f.written = true;
    constexpr uint64_t LARGEST = DIR_DRIVE_SIZE_LIMIT - 1;
    if (count == 0) {
        if (position > LARGEST)
            return 5;
        if (ftruncate(f.fd, position) != 0)
            return errno == EFBIG || errno == ENOSPC ? 0 : map_errno(errno, 5);
        return 0;
    }
    // A file never grows to the size that would make it unusable.
    if (position >= LARGEST)
        return 0;
    if (static_cast<uint64_t>(position) + count > LARGEST)
        count = static_cast<uint32_t>(LARGEST - position);
    uint32_t put = 0;
    while (put < count) {
        ssize_t n = pwrite(f.fd, static_cast<const uint8_t*>(buffer) + put, count - put,
                           static_cast<off_t>(position) + put);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == ENOSPC || errno == EFBIG || errno == EDQUOT)
                break;  // a full disk moves fewer bytes
            *done = put;
            return map_errno(errno, 5);
        }
        if (n == 0)
            break;
        put += static_cast<uint32_t>(n);
    }
    *done = put;
    return 0;
}

uint32_t DirDrive::size(DriveFile& file)
{
    auto& f = static_cast<DirFile&>(file);
    struct stat st;
    if (fstat(f.fd, &st) != 0)
        return 0;
    return static_cast<uint64_t>(st.st_size) >= 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(st.st_size);
}

uint16_t DirDrive::close(DriveFile& file)
{
    auto& f = static_cast<DirFile&>(file);
    if (f.fd < 0)
        return 0;
    uint16_t result = 0;
    if (f.time_pending) {
        changes_++;
        timespec times[2] = {{0, UTIME_OMIT}, f.mtime};
        futimens(f.fd, times);
    }
    // What was written reaches the device before the handle is gone.
    if (f.written || f.time_pending) {
        int rc = (f.created || f.time_pending) ? fsync(f.fd) : fdatasync(f.fd);
        if (rc != 0 && (errno == EIO || errno == EROFS))
            result = DRIVE_CRITICAL;
    }
    if (f.locked)
        release_lock(f.key);
    ::close(f.fd);
    f.fd = -1;
    open_files_.erase(&f);
    return result;
}

uint16_t DirDrive::get_time(DriveFile& file, uint16_t* time, uint16_t* date)
{
    auto& f = static_cast<DirFile&>(file);
    if (f.time_pending) {
        dos_time_from_unix(f.mtime.tv_sec, time, date);
        return 0;
    }
    struct stat st;
    if (fstat(f.fd, &st) != 0)
        return map_errno(errno, 5);
    dos_time_from_unix(st.st_mtime, time, date);
    return 0;
}

uint16_t DirDrive::set_time(DriveFile& file, uint16_t time, uint16_t date)
{
    changes_++;
    auto& f = static_cast<DirFile&>(file);
    // Date 0 and time 0 stand for the earliest stamp DOS can hold.
    if (time == 0 && date == 0)
        date = (1 << 5) | 1;
    timespec stamp{dos_time_to_unix(time, date), 0};
    timespec times[2] = {{0, UTIME_OMIT}, stamp};
    if (futimens(f.fd, times) != 0)
        return map_errno(errno, 5);
    // Kept for the close, so that later writes do not move it.
    f.mtime = stamp;
    f.time_pending = true;
    return 0;
}

// ---- names ----

uint16_t DirDrive::remove(const std::string& path)
{
    changes_++;
    Located loc;
    struct stat st;
    uint16_t err = locate_file(path, &loc, &st);
    if (err)
        return err;
    if ((attributes(st, loc.entry.host) & 0x01) || refused_files.count(FileKey{st.st_dev, st.st_ino}))
        return 5;
    if (unlinkat(loc.dir.get(), loc.entry.host.c_str(), 0) != 0)
        return map_errno(errno, 2);
    listing_changed(loc.dir.get(), &loc.entry.dos, nullptr);
    return 0;
}

uint16_t DirDrive::rename(const std::string& old_path, const std::string& new_path)
{
    changes_++;
    Located from, to;
    uint16_t err = locate(old_path, &from);
    if (err)
        return err;
    if (!from.exists)
        return 2;
    err = locate(new_path, &to);
    if (err)
        return err;
    if (to.exists)
        return 5;  // never replaces
    for (unsigned char c : to.name)
        if (c >= 0x80)
            return 5;
    struct stat st, from_dir, to_dir;
    if (fstatat(from.dir.get(), from.entry.host.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return map_errno(errno, 2);
    if (!visible(st))
        return 2;
    if (refused_files.count(FileKey{st.st_dev, st.st_ino}))
        return 5;
    if (fstat(from.dir.get(), &from_dir) != 0 || fstat(to.dir.get(), &to_dir) != 0)
        return 5;
    bool same_dir = from_dir.st_ino == to_dir.st_ino && from_dir.st_dev == to_dir.st_dev;
    if (S_ISDIR(st.st_mode) && !same_dir)
        return 5;  // a directory is renamed in place, never moved
    if (renameat2(from.dir.get(), from.entry.host.c_str(), to.dir.get(), to.name.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno != EINVAL && errno != ENOSYS)
            return errno == EEXIST ? 5 : map_errno(errno, 2);
        // A file system without the no-replace flag: look, then move.
        struct stat there;
        if (fstatat(to.dir.get(), to.name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT)
            return 5;
        if (renameat(from.dir.get(), from.entry.host.c_str(), to.dir.get(), to.name.c_str()) != 0)
            return map_errno(errno, 2);
    }
    Name added{to.name, to.name, S_ISDIR(st.st_mode) != 0, Shown()};
    listing_changed(from.dir.get(), &from.entry.dos, nullptr);
    listing_changed(to.dir.get(), nullptr, &added);
    return 0;
}

uint16_t DirDrive::get_attributes(const std::string& path, uint8_t* attribute)
{
    if (split_path(path).empty()) {
        *attribute = 0x10;
        return 0;
    }
    Located loc;
    uint16_t err = locate(path, &loc);
    if (err)
        return err;
    if (!loc.exists)
        return 2;
    struct stat st;
    if (fstatat(loc.dir.get(), loc.entry.host.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return map_errno(errno, 2);
    if (!visible(st))
        return 2;
    *attribute = attributes(st, loc.entry.host);
    return 0;
}

uint16_t DirDrive::set_attributes(const std::string& path, uint8_t attribute)
{
    changes_++;
    Located loc;
    uint16_t err = locate(path, &loc);
    if (err)
        return err;
    if (!loc.exists)
        return 2;
    if (attribute & 0x08)
        return 5;
    if (loc.entry.directory)
        return 0;  // hidden, system and archive bits are accepted and not kept
    if (attribute & 0x10)
        return 5;
    Fd fd(openat(loc.dir.get(), loc.entry.host.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid())
        return map_errno(errno, 2);
    struct stat st;
    if (fstat(fd.get(), &st) != 0)
        return map_errno(errno, 2);
    if (!visible(st) || !S_ISREG(st.st_mode))
        return 2;
    mode_t mode = st.st_mode & 07777;
    if (attribute & 0x01) {
        if (st.st_nlink > 1)
            return 0;  // shown read-only already; its permissions are shared
        mode &= ~static_cast<mode_t>(0222);
    } else {
        // A file with several names stays read-only: wiping it would destroy
        // data that names outside the drive share.
        if (st.st_nlink > 1)
            return 5;
        mode |= S_IWUSR;
    }
    if (mode == (st.st_mode & 07777))
        return 0;
    char proc_path[64];
    snprintf(proc_path, sizeof proc_path, "/proc/self/fd/%d", fd.get());
    if (chmod(proc_path, mode) != 0)
        return map_errno(errno, 5);
    return 0;
}

// ---- space and layout ----

void DirDrive::free_space(uint16_t* sectors_per_cluster, uint16_t* free_clusters, uint16_t* bytes_per_sector,
                          uint16_t* total_clusters)
{
    struct statvfs vfs;
    uint64_t free_bytes = 0, total_bytes = 0;
    if (fstatvfs(root_.get(), &vfs) == 0) {
        free_bytes = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
        total_bytes = static_cast<uint64_t>(vfs.f_blocks) * vfs.f_frsize;
    }
    *sectors_per_cluster = 64;
    *bytes_per_sector = 512;
    *free_clusters = static_cast<uint16_t>(std::min<uint64_t>(free_bytes / 32768, 65535));
    *total_clusters = static_cast<uint16_t>(std::min<uint64_t>(total_bytes / 32768, 65535));
}

void DirDrive::drive_params(uint8_t drive_number, uint8_t out[18])
{
    struct statvfs vfs;
    uint64_t block = 4096;
    if (fstatvfs(root_.get(), &vfs) == 0 && vfs.f_bsize > 0)
        block = vfs.f_bsize;
    unsigned sectors = 1, shift = 0;
    while (shift < 6 && (512ull << (shift + 1)) <= block)
        shift++, sectors <<= 1;
    std::memset(out, 0, 18);
    out[0] = drive_number;
    out[1] = 0;
    put16(out + 2, 512);
    out[4] = static_cast<uint8_t>(sectors - 1);
    out[5] = static_cast<uint8_t>(shift);
    put16(out + 6, 1);       // first FAT sector
    out[8] = 2;              // FAT copies
    put16(out + 9, 16);      // root entries
    put16(out + 11, 4);      // first data sector
    put16(out + 13, 65525);  // highest cluster
    out[15] = 1;             // sectors per FAT
    put16(out + 16, 3);      // first root sector
}

void DirDrive::flush()
{
    for (DirFile* f : open_files_)
        if (f->written)
            fdatasync(f->fd);
}

}  // namespace

std::unique_ptr<Drive> open_dir_drive(const std::string& host_path, std::string* reason)
{
    int fd = ::open(host_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        *reason = std::strerror(errno);
        return nullptr;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        *reason = std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<DirDrive>(fd, st.st_dev);
}

void dir_drive_refuse_file(uint64_t device, uint64_t inode) { refused_files.insert(FileKey{device, inode}); }

void dir_drive_clear_refused() { refused_files.clear(); }
