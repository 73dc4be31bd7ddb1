/*
 * Turns canonical DOS paths into the start cluster of a directory, or into a parent directory and
 * an 11-byte name. resolve_parent walks the path from the root with dir_find and
 * directory_of_entry, and resolve_directory adds the lookup of the last component.
 */
#include "fat/fat_paths.h"

#include "drives/drive.h"
#include "fat/fat_directory.h"
#include "fat/fat_names.h"
#include "platform/dos.h"

bool directory_of_entry(const FatVolume& volume, const uint8_t* entry, uint32_t* dir) {
    if ((entry_attribute(entry) & DOS_ATTR_DIRECTORY) == 0) {
        return false;
    }
    // A start cluster of 0 or 1, or one past the volume's end, is refused so that no walk follows
    // it. *dir is set only on success.
    uint32_t cluster = entry_cluster(volume.layout, entry);
    if (!fat_map_is_next(volume.fat, cluster)) {
        return false;
    }
    *dir = cluster;
    return true;
}

DosError resolve_parent(FatVolume* volume, const std::string& path, PathTarget* target) {
    *target = PathTarget{};
    if (path.empty() || path[0] != '\\') {
        return DosError::path_not_found;
    }
    if (path.size() == 1) {
        target->is_root = true;
        target->parent = ROOT_DIRECTORY;
        return DosError::ok;
    }
    uint32_t dir = ROOT_DIRECTORY;
    size_t start = 1;
    for (;;) {
        size_t end = path.find('\\', start);
        std::string component = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // The last component is not looked up, so it need not exist, and a bad name shows only in
        // name_valid. "\DIR\FILE.TXT" ends with DIR's cluster as parent and "FILE    TXT" as name.
        if (end == std::string::npos) {
            target->parent = dir;
            target->name_valid = make_name11(component, target->name);
            return DosError::ok;
        }
        uint8_t name[11];
        if (!make_name11(component, name)) {
            return DosError::path_not_found;
        }
        uint8_t entry[32];
        EntryPlace place;
        DosError r = dir_find(volume, dir, name, entry, &place);
        // A directory missing on the way is a path error, not a missing file; other errors pass
        // through unchanged.
        if (r == DosError::file_not_found) {
            return DosError::path_not_found;
        }
        if (r != DosError::ok) {
            return r;
        }
        if (!directory_of_entry(*volume, entry, &dir)) {
            return DosError::path_not_found;
        }
        start = end + 1;
    }
}

DosError resolve_directory(FatVolume* volume, const std::string& path, uint32_t* dir) {
    PathTarget target;
    DosError r = resolve_parent(volume, path, &target);
    if (r != DosError::ok) {
        return r;
    }
    if (target.is_root) {
        *dir = ROOT_DIRECTORY;
        return DosError::ok;
    }
    // resolve_parent gives ok even for an invalid last name, so it has to be checked before the
    // name is used.
    if (!target.name_valid) {
        return DosError::path_not_found;
    }
    uint8_t entry[32];
    EntryPlace place;
    r = dir_find(volume, target.parent, target.name, entry, &place);
    if (r == DosError::file_not_found) {
        return DosError::path_not_found;
    }
    if (r != DosError::ok) {
        return r;
    }
    if (!directory_of_entry(*volume, entry, dir)) {
        return DosError::path_not_found;
    }
    return DosError::ok;
}
