#include "fat/fat_paths.h"

#include "drives/drive.h"
#include "fat/fat_directory.h"
#include "fat/fat_names.h"
#include "platform/dos.h"

bool directory_of_entry(const FatVolume& volume, const uint8_t* entry, uint32_t* dir) {
    if ((entry_attribute(entry) & DOS_ATTR_DIRECTORY) == 0) {
        return false;
    }
    uint32_t cluster = entry_cluster(volume.layout, entry);
    if (!fat_map_is_next(volume.fat, cluster)) {
        return false;
    }
    *dir = cluster;
    return true;
}

uint16_t resolve_parent(FatVolume* volume, const std::string& path, PathTarget* target) {
    *target = PathTarget{};
    if (path.empty() || path[0] != '\\') {
        return DOS_ERR_PATH_NOT_FOUND;
    }
    if (path.size() == 1) {
        target->is_root = true;
        target->parent = ROOT_DIRECTORY;
        return 0;
    }
    uint32_t dir = ROOT_DIRECTORY;
    size_t start = 1;
    for (;;) {
        size_t end = path.find('\\', start);
        std::string component = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (end == std::string::npos) {
            target->parent = dir;
            target->name_valid = make_name11(component, target->name);
            return 0;
        }
        uint8_t name[11];
        if (!make_name11(component, name)) {
            return DOS_ERR_PATH_NOT_FOUND;
        }
        uint8_t entry[32];
        EntryPlace place;
        uint16_t r = dir_find(volume, dir, name, entry, &place);
        if (r == DOS_ERR_FILE_NOT_FOUND) {
            return DOS_ERR_PATH_NOT_FOUND;
        }
        if (r != 0) {
            return r;
        }
        if (!directory_of_entry(*volume, entry, &dir)) {
            return DOS_ERR_PATH_NOT_FOUND;
        }
        start = end + 1;
    }
}

uint16_t resolve_directory(FatVolume* volume, const std::string& path, uint32_t* dir) {
    PathTarget target;
    uint16_t r = resolve_parent(volume, path, &target);
    if (r != 0) {
        return r;
    }
    if (target.is_root) {
        *dir = ROOT_DIRECTORY;
        return 0;
    }
    if (!target.name_valid) {
        return DOS_ERR_PATH_NOT_FOUND;
    }
    uint8_t entry[32];
    EntryPlace place;
    r = dir_find(volume, target.parent, target.name, entry, &place);
    if (r == DOS_ERR_FILE_NOT_FOUND) {
        return DOS_ERR_PATH_NOT_FOUND;
    }
    if (r != 0) {
        return r;
    }
    if (!directory_of_entry(*volume, entry, dir)) {
        return DOS_ERR_PATH_NOT_FOUND;
    }
    return 0;
}
