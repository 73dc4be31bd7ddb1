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

// Looks through one directory for a subdirectory with the name: 0 and its
// start cluster, 1 when the directory cannot be read, 2 when there is none.
int find_subdirectory(const DriveParams& params, uint32_t dir_cluster, const uint8_t form[11], uint32_t* found) {
    DirBuffer* dir = nullptr;
    int r = read_directory(params, dir_cluster, &dir);
    if (r == 1) {
        fail_out_of_memory();
    }
    if (r != 0) {
        release_directory(dir);
        return 1;
    }
    int result = 2;
    for (uint16_t i = 0; i < dir->entry_count; i++) {
        const DirEntry& e = dir->entries[i];
        if (e.name[0] == DIR_ENTRY_END) {
            break;
        }
        if ((e.attribute & DOS_ATTR_DIRECTORY) != 0 && memcmp(e.name, form, 8) == 0 &&
            memcmp(e.extension, form + 8, 3) == 0) {
            *found = entry_start_cluster(params, e);
            result = 0;
            break;
        }
    }
    release_directory(dir);
    return result;
}

// Every failure of find_directory sets the exit code.
int failed(int result) {
    exit_code = 1;
    return result;
}

}  // namespace

int find_directory(const char* path, char* resolved, uint32_t* start_cluster, char* letter, DriveParams* params) {
    if (strlen(path) > static_cast<size_t>(FULL_PATH_MAX)) {
        return failed(2);
    }
    strcpy(resolved, path);
    upper_text(resolved);
    char drive = default_drive();
    if (strlen(resolved) >= 2 && resolved[1] == ':' && drive_exists(resolved[0])) {
        drive = resolved[0];
    }
    *letter = drive;

    get_drive_params(drive, params);
    if (load_fat(drive) != 0) {
        return failed(3);
    }
    int r = full_path(resolved);
    if (r == 1) {
        return failed(1);
    }
    if (r != 0) {
        return failed(2);
    }

    uint32_t cluster = 0;
    const char* name = resolved + 3;
    while (*name != '\0') {
        uint8_t form[11];
        size_t length = name_form(name, form);
        r = find_subdirectory(*params, cluster, form, &cluster);
        if (r != 0) {
            return failed(r);
        }
        name += length;
        if (*name == path_separator) {
            name++;
        }
    }
    *start_cluster = cluster;
    return 0;
}
