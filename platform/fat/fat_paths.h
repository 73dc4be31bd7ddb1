// Canonical DOS paths ("\", "\DIR\FILE.TXT") resolved on a FAT volume.
#pragma once

#include <cstdint>

#include "platform/dos.h"
#include <string>

#include "fat/fat_volume.h"

struct PathTarget {
    bool is_root = false;  // the path is "\" itself
    uint32_t parent = 0;   // the directory that holds the last component
    bool name_valid = false;
    uint8_t name[11] = {};  // the last component's 11-byte form, when valid
};

// Walks every directory of the path but the last component: 0; 3 when a
// directory on the way is missing, is a file or has no valid name, or the
// path does not start at the root; DRIVE_CRITICAL.
[[nodiscard]] DosError resolve_parent(FatVolume* volume, const std::string& path, PathTarget* target);

// The start cluster of the directory the path names (ROOT_DIRECTORY for
// "\"): 0; 3 when the path names no directory; DRIVE_CRITICAL.
[[nodiscard]] DosError resolve_directory(FatVolume* volume, const std::string& path, uint32_t* dir);

// The directory that a directory entry leads to: false when its start
// cluster lies outside the volume.
[[nodiscard]] bool directory_of_entry(const FatVolume& volume, const uint8_t* entry, uint32_t* dir);
