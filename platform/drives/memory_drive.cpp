// Memory drives: one root directory of files held in memory.
#include "drives/memory_drive.h"

#include <algorithm>
#include <cstring>

#include "drives/dos_names.h"
#include "drives/dos_time.h"
#include "platform/dos.h"

namespace {

// Keeps files as entries in files_, keyed by upper-case DOS name, with a fixed limit on their
// total size in whole clusters. Path calls go through locate, which admits files of the root
// directory alone; open also tries fetch when a name is missing. Handles point straight at an
// entry and are counted in its open_count; create, remove and rename refuse an existing entry
// whose count is not zero, which keeps those pointers valid. Reads, writes and time calls work on
// the shared entry, so one handle sees what another wrote.
constexpr uint32_t CLUSTER_BYTES = 512;
constexpr uint32_t TOTAL_CLUSTERS = MEMORY_DRIVE_BYTES / CLUSTER_BYTES;
// The absolute sector calls: drive not ready, as on a network drive.
constexpr DosError SECTORS_NOT_READY = DosError{0x8002};
// Aliases ~1 ... ~9999 are tried for a host name DOS cannot hold.
constexpr unsigned ALIAS_TRIES = 9999;

struct MemoryFile : DriveFile {
    MemoryEntry* entry = nullptr;
    bool writes = false;
};

// Counts the handle in the entry. Destroying a handle does not take the count back, only close
// does, so each handle must go through close or its file can no longer be deleted, renamed or cut
// by create.
std::unique_ptr<DriveFile> new_handle(MemoryEntry* entry, bool writes) {
    auto f = std::make_unique<MemoryFile>();
    f->entry = entry;
    f->writes = writes;
    entry->open_count++;
    return f;
}

// Rounds up to whole clusters: 1 byte counts as 512, 513 as 1024, 0 as 0.
uint64_t rounded(uint64_t bytes) { return (bytes + CLUSTER_BYTES - 1) / CLUSTER_BYTES * CLUSTER_BYTES; }

// A file's DOS name as the drive keeps it: valid 8.3, upper case.
bool is_file_name(const std::string& name) {
    char fcb[11];
    return dos_name_to_fcb(name.data(), name.size(), false, fcb);
}

}  // namespace

uint64_t MemoryDrive::used_bytes() const {
    uint64_t used = 0;
    for (const auto& [name, entry] : files_) used += rounded(entry.bytes.size());
    return used;
}

// Takes the host name upper-cased if that is a free DOS name, otherwise the first free alias.
// Space is checked first, and files_ is not touched until a name is settled, so a refusal adds
// nothing.
DosError MemoryDrive::add_file(const std::string& host_name, const uint8_t* bytes, size_t size, uint16_t time,
                               uint16_t date, std::string* dos_name) {
    if (used_bytes() + rounded(size) > MEMORY_DRIVE_BYTES) return DosError::access_denied;
    std::string name;
    if (!host_name_is_dos_name(host_name, &name) || files_.count(name)) {
        // host_name_is_dos_name fills name even when that name is taken, and the loop runs only
        // while name is empty.
        name.clear();
        for (unsigned k = 1; k <= ALIAS_TRIES && name.empty(); k++) {
            std::string alias = host_name_alias(host_name, k);
            // Comes at k = 1000, when the suffix no longer fits into eight characters, well before
            // ALIAS_TRIES.
            if (alias.empty()) break;
            if (!files_.count(alias)) name = alias;
        }
        if (name.empty()) return DosError::access_denied;
    }
    MemoryEntry& entry = files_[name];
    entry.bytes.assign(bytes, bytes + size);
    entry.attribute = DOS_ATTR_ARCHIVE;
    entry.time = time;
    entry.date = date;
    *dos_name = name;
    return DosError::ok;
}

// On file_not_found the name is still filled in and the entry is null, which open, create and
// rename build on. The root itself and deeper paths leave both outputs unset.
DosError MemoryDrive::locate(const std::string& path, std::string* name, MemoryEntry** entry) {
    std::vector<std::string> parts = drive_path_parts(path);
    if (parts.empty()) return DosError::access_denied;
    if (parts.size() > 1) return DosError::path_not_found;
    *name = parts[0];
    auto it = files_.find(parts[0]);
    *entry = it == files_.end() ? nullptr : &it->second;
    return *entry ? DosError::ok : DosError::file_not_found;
}

DosError MemoryDrive::fetch(const std::string& name, MemoryEntry** entry) {
    // The order matters: a name enters asked_ only when it is a valid file name and there is a
    // fetch_ to ask. It is entered before the answer is known, so a name that failed or found no
    // room is not asked for again.
    if (!fetch_ || !is_file_name(name) || !asked_.insert(name).second) return DosError::file_not_found;
    MemoryFetched fetched;
    if (!fetch_(name, &fetched)) return DosError::file_not_found;
    if (fetched.bytes.size() > MEMORY_DRIVE_BYTES || used_bytes() + rounded(fetched.bytes.size()) > MEMORY_DRIVE_BYTES)
        return DosError::access_denied;  // no room for it, as for a handed file
    MemoryEntry& e = files_[name];
    e.bytes = std::move(fetched.bytes);
    e.attribute = DOS_ATTR_ARCHIVE;
    e.time = fetched.time;
    e.date = fetched.date;
    *entry = &e;
    return DosError::ok;
}

DosError MemoryDrive::open(const std::string& path, FileAccess access, std::unique_ptr<DriveFile>* file) {
    std::string name;
    MemoryEntry* entry;
    DosError r = locate(path, &name, &entry);
    if (r == DosError::file_not_found) r = fetch(name, &entry);
    if (r != DosError::ok) return r;
    bool writes = access_writes(access);
    if (writes && (entry->attribute & DOS_ATTR_READ_ONLY)) return DosError::access_denied;
    *file = new_handle(entry, writes);
    return DosError::ok;
}

DosError MemoryDrive::create(const std::string& path, uint8_t attribute, std::unique_ptr<DriveFile>* file) {
    if (attribute & (DOS_ATTR_VOLUME | DOS_ATTR_DIRECTORY | 0xC0)) return DosError::access_denied;
    std::string name;
    MemoryEntry* entry;
    DosError r = locate(path, &name, &entry);
    if (r != DosError::ok && r != DosError::file_not_found) return r;
    if (r == DosError::file_not_found) {
        if (!is_file_name(name)) return DosError::access_denied;
        entry = &files_[name];
    } else if ((entry->attribute & DOS_ATTR_READ_ONLY) || entry->open_count != 0) {
        // An existing file is cut to nothing, unless it may not be written
        // or another handle has it open.
        return DosError::access_denied;
    }
    entry->bytes.clear();
    // A read-only attribute binds later opens; the handle made here may still write.
    entry->attribute = static_cast<uint8_t>(attribute | DOS_ATTR_ARCHIVE);
    dos_time_now(&entry->time, &entry->date);
    *file = new_handle(entry, true);
    return DosError::ok;
}

DosError MemoryDrive::read(DriveFile& file, uint32_t position, void* buffer, uint32_t count, uint32_t* done) {
    const std::vector<uint8_t>& bytes = static_cast<MemoryFile&>(file).entry->bytes;
    // At or past the end nothing is read and the result is still ok; the test also keeps the
    // subtraction from wrapping.
    uint32_t n = position >= bytes.size() ? 0 : std::min<uint32_t>(count, bytes.size() - position);
    if (n) std::memcpy(buffer, bytes.data() + position, n);
    *done = n;
    return DosError::ok;
}

DosError MemoryDrive::write(DriveFile& file, uint32_t position, const void* buffer, uint32_t count, uint32_t* done) {
    auto& f = static_cast<MemoryFile&>(file);
    *done = 0;
    if (!f.writes) return DosError::access_denied;
    std::vector<uint8_t>& bytes = f.entry->bytes;
    dos_time_now(&f.entry->time, &f.entry->date);
    f.entry->attribute |= DOS_ATTR_ARCHIVE;
    if (count == 0) {
        // A write of nothing sets the file's end here, longer or shorter.
        uint64_t others = used_bytes() - rounded(bytes.size());
        // Without room for the new length the file keeps its bytes, and the caller still gets ok
        // with done at 0.
        if (others + rounded(position) > MEMORY_DRIVE_BYTES) return DosError::ok;
        bytes.resize(position);
        return DosError::ok;
    }
    // A full drive moves what fits.
    uint64_t others = used_bytes() - rounded(bytes.size());
    // The file's own clusters are part of the room. With 1024 bytes of room, writing 100 at
    // position 1000 ends at 1024 and moves 24.
    uint64_t room = MEMORY_DRIVE_BYTES - others;
    uint64_t end = std::min<uint64_t>(static_cast<uint64_t>(position) + count, room);
    if (end <= position) return DosError::ok;
    // resize fills with zeros, so a write that starts past the end leaves a gap of zeros before
    // it.
    if (end > bytes.size()) bytes.resize(end);
    std::memcpy(bytes.data() + position, buffer, end - position);
    *done = static_cast<uint32_t>(end - position);
    return DosError::ok;
}

uint32_t MemoryDrive::size(DriveFile& file) {
    return static_cast<uint32_t>(static_cast<MemoryFile&>(file).entry->bytes.size());
}

DosError MemoryDrive::close(DriveFile& file) {
    auto& f = static_cast<MemoryFile&>(file);
    // A second close finds a null entry and does not lower the count twice. The other handle calls
    // do not test for null, so a closed handle must not reach them.
    if (f.entry) {
        f.entry->open_count--;
        f.entry = nullptr;
    }
    return DosError::ok;
}

DosError MemoryDrive::get_time(DriveFile& file, uint16_t* time, uint16_t* date) {
    const MemoryEntry* e = static_cast<MemoryFile&>(file).entry;
    *time = e->time;
    *date = e->date;
    return DosError::ok;
}

// The stamp belongs to the entry, not the handle, so a write that follows through any writing
// handle replaces it with the current time.
DosError MemoryDrive::set_time(DriveFile& file, uint16_t time, uint16_t date) {
    MemoryEntry* e = static_cast<MemoryFile&>(file).entry;
    e->time = time;
    e->date = date;
    return DosError::ok;
}

DosError MemoryDrive::remove(const std::string& path) {
    std::string name;
    MemoryEntry* entry;
    if (DosError r = locate(path, &name, &entry); r != DosError::ok) return r;
    if ((entry->attribute & DOS_ATTR_READ_ONLY) || entry->open_count != 0) return DosError::access_denied;
    files_.erase(name);
    return DosError::ok;
}

DosError MemoryDrive::rename(const std::string& old_path, const std::string& new_path) {
    std::string name, new_name;
    MemoryEntry *entry, *target;
    if (DosError r = locate(old_path, &name, &entry); r != DosError::ok) return r;
    DosError r = locate(new_path, &new_name, &target);
    // This also refuses renaming a file to the name it already has.
    if (r == DosError::ok) return DosError::access_denied;  // never over an existing entry
    if (r != DosError::file_not_found) return r;
    if (!is_file_name(new_name) || entry->open_count != 0) return DosError::access_denied;
    // Moving the map node changes the key alone; bytes, attribute and time go along without a
    // copy. The new name was found free above, so the insert succeeds.
    auto node = files_.extract(name);
    node.key() = new_name;
    files_.insert(std::move(node));
    return DosError::ok;
}

DosError MemoryDrive::get_attributes(const std::string& path, uint8_t* attribute) {
    std::string name;
    MemoryEntry* entry;
    if (DosError r = locate(path, &name, &entry); r != DosError::ok) return r;
    *attribute = entry->attribute;
    return DosError::ok;
}

DosError MemoryDrive::set_attributes(const std::string& path, uint8_t attribute) {
    std::string name;
    MemoryEntry* entry;
    if (DosError r = locate(path, &name, &entry); r != DosError::ok) return r;
    if (attribute & (DOS_ATTR_VOLUME | DOS_ATTR_DIRECTORY | 0xC0)) return DosError::access_denied;
    entry->attribute = attribute;
    return DosError::ok;
}

DosError MemoryDrive::find(const std::string& dir, const char pattern[11], uint8_t mask, std::string* cursor,
                           DriveEntry* entry) {
    if (!drive_path_parts(dir).empty()) return DosError::path_not_found;
    if (mask == DOS_ATTR_VOLUME) return DosError::no_more_files;  // no volume label
    // The cursor is the last name returned: the search goes on after it in
    // byte order, whatever was created, renamed or deleted meanwhile.
    auto it = cursor->empty() ? files_.begin() : files_.upper_bound(*cursor);
    for (; it != files_.end(); ++it) {
        const MemoryEntry& e = it->second;
        char fcb[11];
        if (!dos_name_to_fcb(it->first.data(), it->first.size(), false, fcb) || !dos_fcb_match(pattern, fcb)) continue;
        // Each of the two bits must be allowed by the mask: a hidden system file stays out when
        // only hidden is asked for.
        if (e.attribute & (DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM) & ~mask) continue;
        std::memset(entry, 0, sizeof *entry);
        std::strncpy(entry->name, it->first.c_str(), sizeof entry->name - 1);
        entry->attribute = e.attribute;
        entry->time = e.time;
        entry->date = e.date;
        entry->size = static_cast<uint32_t>(e.bytes.size());
        *cursor = it->first;
        return DosError::ok;
    }
    return DosError::no_more_files;
}

// Free space falls in whole clusters: a file of 513 bytes takes two off.
void MemoryDrive::free_space(uint32_t* sectors_per_cluster, uint32_t* free_clusters, uint32_t* bytes_per_sector,
                             uint32_t* total_clusters) {
    *sectors_per_cluster = 1;
    *bytes_per_sector = 512;
    *total_clusters = TOTAL_CLUSTERS;
    *free_clusters = static_cast<uint32_t>((MEMORY_DRIVE_BYTES - used_bytes()) / CLUSTER_BYTES);
}

// A made-up layout of one-sector clusters, as a directory drive gives one:
// there are no sectors to reach.
void MemoryDrive::layout(DriveLayout* out) { *out = sectorless_layout(1, static_cast<uint32_t>(TOTAL_CLUSTERS + 1)); }

DosError MemoryDrive::read_sectors(uint32_t, uint32_t, std::span<uint8_t>) { return SECTORS_NOT_READY; }

DosError MemoryDrive::write_sectors(uint32_t, uint32_t, std::span<const uint8_t>) { return SECTORS_NOT_READY; }
