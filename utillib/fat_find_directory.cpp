// The walk from the root that finds a directory's start cluster from its
// path.
#include <cstring>

#include "platform/dos.h"
#include "utillib/console.h"
#include "utillib/fat.h"
#include "utillib/frame.h"
#include "utillib/paths.h"

namespace {

// The 11-byte directory form of the name at `name` (up to the next
// separator or the end): a '.' moves the copying to byte 8, and the copying
// stops once byte 10 is filled.  Gives the length of the name.
size_t name_form(const char* name, uint8_t form[11]) {
    memset(form, ' ', 11);
    size_t length = 0;
    size_t at = 0;
    while (name[length] != '\0' && name[length] != path_separator) {
        char c = name[length];
        // Once byte 10 is filled nothing more is copied, not even after a '.'.
        if (at < 11) {
            if (c == '.') {
                at = 8;
            } else {
                form[at++] = static_cast<uint8_t>(c);
            }
        }
        length++;
    }
    return length;
}

// Looks through one directory for a subdirectory with the name: found and
// its start cluster, unreadable, or not_a_directory when there is none.
DirectoryFound find_subdirectory(const DriveParams& params, uint32_t dir_cluster, const uint8_t form[11],
                                 uint32_t* found) {
    DirBuffer* dir = nullptr;
    DirectoryResult r = read_directory(params, dir_cluster, &dir);
    if (r == DirectoryResult::no_memory) {
        fail_out_of_memory();
    }
    if (r != DirectoryResult::done) {
        release_directory(dir);
        return DirectoryFound::unreadable;
    }
    DirectoryFound result = DirectoryFound::not_a_directory;
    for (uint16_t i = 0; i < dir->entry_count; i++) {
        const DirEntry& e = dir->entries[i];
        if (e.name[0] == DIR_ENTRY_END) {
            break;
        }
        if ((e.attribute & DOS_ATTR_DIRECTORY) != 0 && memcmp(e.name, form, 8) == 0 &&
            memcmp(e.extension, form + 8, 3) == 0) {
            *found = entry_start_cluster(params, e);
            result = DirectoryFound::found;
            break;
        }
    }
    release_directory(dir);
    return result;
}

// Every failure of find_directory sets the exit code.
DirectoryFound failed(DirectoryFound result) {
    exit_code = 1;
    return result;
}

}  // namespace

DirectoryFound find_directory(const char* path, char* resolved, uint32_t* start_cluster, char* letter,
                              DriveParams* params) {
    if (strlen(path) > static_cast<size_t>(FULL_PATH_MAX)) {
        return failed(DirectoryFound::not_a_directory);
    }
    strcpy(resolved, path);
    upper_text(resolved);
    char drive = default_drive();
    if (strlen(resolved) >= 2 && resolved[1] == ':' && drive_exists(resolved[0])) {
        drive = resolved[0];
    }
    *letter = drive;

    get_drive_params(drive, params);
    if (load_fat(drive) != FatResult::done) {
        return failed(DirectoryFound::no_fat);
    }
    FullPath path_result = full_path(resolved);
    if (path_result == FullPath::no_current_directory) {
        return failed(DirectoryFound::unreadable);
    }
    if (path_result != FullPath::done) {
        return failed(DirectoryFound::not_a_directory);
    }

    uint32_t cluster = 0;
    const char* name = resolved + 3;
    while (*name != '\0') {
        uint8_t form[11];
        size_t length = name_form(name, form);
        DirectoryFound r = find_subdirectory(*params, cluster, form, &cluster);
        if (r != DirectoryFound::found) {
            return failed(r);
        }
        name += length;
        if (*name == path_separator) {
            name++;
        }
    }
    *start_cluster = cluster;
    return DirectoryFound::found;
}
