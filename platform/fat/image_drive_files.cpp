// Image drive: opening, creating, reading, writing and closing files.
#include <algorithm>
#include <cstring>

#include "fat/fat_clock.h"
#include "fat/image_drive_class.h"
#include "platform/dos.h"

// The byte offset of the directory entry is the identity of an open file: two paths that lead to
// one entry give the same node. Null means that no handle has the file open.
FatFileNode* ImageDrive::open_node_at(const EntryPlace& place) {
    for (const auto& node : nodes_) {
        if (node->place.offset == place.offset) {
            return node.get();
        }
    }
    return nullptr;
}

// Handles on one file share a node, and so see the same entry. When the node exists already, the
// `entry` passed in is ignored, because the node's copy may be newer.
std::unique_ptr<DriveFile> ImageDrive::new_handle(const EntryPlace& place, const uint8_t entry[32], FileAccess access) {
    FatFileNode* node = open_node_at(place);
    if (node == nullptr) {
        auto fresh = std::make_unique<FatFileNode>();
        fresh->place = place;
        memcpy(fresh->entry, entry, 32);
        fresh->generation = volume_.generation;
        // Taken before ownership moves into the list. Growth of the vector moves the unique_ptrs
        // but not the nodes, so the pointers kept by handles stay good.
        node = fresh.get();
        nodes_.push_back(std::move(fresh));
    }
    return node_handle(link_, node, access);
}

void ImageDrive::release(FatFileNode* node) { node_release(&nodes_, node); }

DosError ImageDrive::settle(DosError result) {
    // Other errors, such as a missing file or a refused access, say nothing against the cached
    // state, so they pass through without the cost of reading it again.
    if (result == DRIVE_CRITICAL) {
        volume_forget(&volume_);
    }
    return result;
}

// Fills `target` before it looks for the entry, so after file_not_found create can still use the
// parent and name. The entry and place are meaningful on ok alone.
DosError ImageDrive::find_entry(const std::string& path, PathTarget* target, uint8_t entry[32], EntryPlace* place,
                                DosError bad_name) {
    DosError r = resolve_parent(&volume_, path, target);
    if (r != DosError::ok) {
        return r;
    }
    if (target->is_root) {
        return DosError::access_denied;
    }
    // The caller chooses this error because create takes file_not_found as leave to make the
    // entry. It passes path_not_found, so that an invalid name is not written to the directory.
    if (!target->name_valid) {
        return bad_name;
    }
    return dir_find(&volume_, target->parent, target->name, entry, place);
}

DosError ImageDrive::open(const std::string& path, FileAccess access, std::unique_ptr<DriveFile>* file) {
    PathTarget target;
    uint8_t entry[32];
    EntryPlace place;
    DosError r = find_entry(path, &target, entry, &place);
    if (r != DosError::ok) {
        return settle(r);
    }
    // Judged by the file's attribute, not by the image: on a read-only image a file can pass here
    // for writing, and write then refuses it.
    r = open_refusal(entry_attribute(entry), access);
    if (r != DosError::ok) {
        return r;
    }
    *file = new_handle(place, entry, access);
    return DosError::ok;
}

DosError ImageDrive::create(const std::string& path, uint8_t attribute, std::unique_ptr<DriveFile>* file) {
    if (!may_create_with(attribute)) {
        return DosError::access_denied;
    }
    PathTarget target;
    uint8_t entry[32];
    EntryPlace place;
    DosError r = find_entry(path, &target, entry, &place, DosError::path_not_found);
    // file_not_found is the normal way to a new file; any other failure ends here.
    if (r != DosError::ok && r != DosError::file_not_found) {
        return settle(r);
    }
    uint16_t time = 0;
    uint16_t date = 0;
    fat_clock_now(&time, &date);
    uint8_t new_attribute = static_cast<uint8_t>(attribute | DOS_ATTR_ARCHIVE);

    if (r == DosError::ok) {
        // An existing file is cut to nothing and takes the new attribute.
        if ((entry_attribute(entry) & (DOS_ATTR_DIRECTORY | DOS_ATTR_READ_ONLY)) != 0 ||
            open_node_at(place) != nullptr) {
            // A file that is open somewhere must not lose its clusters under the handle that uses
            // them, so it is refused like a directory or a read-only file.
            return DosError::access_denied;
        }
        if (!can_write()) {
            return DRIVE_CRITICAL;
        }
        // file_truncate works on a node, so the handle is made first. It stays local until the
        // entry is stored: on failure it ends with this function and `*file` is left untouched.
        std::unique_ptr<DriveFile> handle = new_handle(place, entry, FileAccess::both);
        FatFileNode* node = static_cast<ImageFile&>(*handle).node;
        r = file_truncate(&volume_, node);
        if (r == DosError::ok) {
            // Byte 11 of a FAT directory entry holds the attributes; the 11 bytes before it are
            // the name.
            node->entry[11] = new_attribute;
            set_entry_time(node->entry, time, date);
            node->written = true;
            r = file_store_entry(&volume_, node);
        }
        if (r != DosError::ok) {
            return settle(r);
        }
        *file = std::move(handle);
        return DosError::ok;
    }

    if (!can_write()) {
        return DRIVE_CRITICAL;
    }
    r = dir_free_slot(&volume_, target.parent, &place);
    if (r != DosError::ok) {
        return settle(r);
    }
    // Zeroes leave the size and the first cluster at 0, which in FAT is an empty file with no
    // chain, so no cluster has to be allocated yet.
    memset(entry, 0, 32);
    memcpy(entry, target.name, 11);
    entry[11] = new_attribute;
    set_entry_time(entry, time, date);
    // The entry reaches the disk before a node is made for it, so a failed write leaves no open
    // file behind.
    r = dir_write_entry(&volume_, place, entry);
    if (r != DosError::ok) {
        return settle(r);
    }
    *file = new_handle(place, entry, FileAccess::both);
    static_cast<ImageFile&>(**file).node->written = true;
    return DosError::ok;
}

DosError ImageDrive::read(DriveFile& file, uint32_t position, void* buffer, uint32_t count, uint32_t* done) {
    auto& f = static_cast<ImageFile&>(file);
    *done = 0;
    // The right of the handle is checked before the disk is touched; `*done` is already 0, so a
    // refusal reports no bytes.
    if (!access_reads(f.access)) {
        return DosError::access_denied;
    }
    return settle(file_read(&volume_, f.node, position, buffer, count, done));
}

DosError ImageDrive::write(DriveFile& file, uint32_t position, const void* buffer, uint32_t count, uint32_t* done) {
    auto& f = static_cast<ImageFile&>(file);
    *done = 0;
    if (!access_writes(f.access)) {
        return DosError::access_denied;
    }
    // Comes after the access check: a handle opened for reading gets access_denied even on a
    // read-only image.
    if (!can_write()) {
        return DRIVE_CRITICAL;
    }
    return settle(file_write(&volume_, f.node, position, buffer, count, done));
}

uint32_t ImageDrive::size(DriveFile& file) {
    auto& f = static_cast<ImageFile&>(file);
    (void)settle(file_refresh(&volume_, f.node));  // a size has no error: the entry as it stands
    return entry_size(f.node->entry);
}

DosError ImageDrive::held_bytes(DriveFile& file, uint32_t* bytes) {
    auto& f = static_cast<ImageFile&>(file);
    return settle(file_held_bytes(&volume_, f.node, bytes));
}

DosError ImageDrive::close(DriveFile& file) {
    return node_close(this, &static_cast<ImageFile&>(file), &volume_.device);
}

DosError ImageDrive::get_time(DriveFile& file, uint16_t* time, uint16_t* date) {
    auto& f = static_cast<ImageFile&>(file);
    // A disk reset or an absolute write may have made the node's copy stale, so it is refreshed
    // before the time is taken from it. On failure the outputs are left unset.
    DosError r = file_refresh(&volume_, f.node);
    if (r != DosError::ok) {
        return settle(r);
    }
    *time = entry_time(f.node->entry);
    *date = entry_date(f.node->entry);
    return DosError::ok;
}

DosError ImageDrive::set_time(DriveFile& file, uint16_t time, uint16_t date) {
    auto& f = static_cast<ImageFile&>(file);
    if (!can_write()) {
        return DRIVE_CRITICAL;
    }
    // Refreshed before the change, so that the new time goes into the entry as it now stands and
    // not into a copy from before a forget.
    DosError r = file_refresh(&volume_, f.node);
    if (r != DosError::ok) {
        return settle(r);
    }
    set_entry_time(f.node->entry, time, date);
    f.node->time_set = true;
    f.node->written = true;
    return settle(file_store_entry(&volume_, f.node));
}
