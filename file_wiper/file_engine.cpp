// The file wipe engine: attributes, passes, cutting, renaming, deleting.
#include "file_engine.h"

#include <cstring>

#include "file_line.h"
#include "wipe_settings.h"
#include "platform/dos.h"
#include "utillib/console.h"
#include "utillib/frame.h"
#include "utillib/paths.h"

namespace {

// The one-character names a wiped file may take, in the order tried.
const char SINGLE_NAMES[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// A step after the passes that DOS refused: told on the file's line, and
// the file's handling goes on.
void report_step_error(const char* operation) {
    report_file_error(operation);
    put_char(' ');
}

}  // namespace

uint32_t cluster_bytes(const FileWipeSettings& settings) {
    const DriveParams& layout = settings.drive_layout;
    return (static_cast<uint32_t>(layout.cluster_mask) + 1) * layout.bytes_per_sector;
}

uint32_t rounded_length_of(uint32_t length, uint32_t cluster_size, uint8_t* fits) {
    *fits = 1;
    if (cluster_size == 0) {
        *fits = 0;
        return 0;
    }
    uint64_t clusters = length / cluster_size;
    if (length % cluster_size != 0) {
        ++clusters;
    }
    uint64_t rounded = clusters * cluster_size;
    if (rounded > UINT32_MAX) {
        *fits = 0;
        return 0;
    }
    return static_cast<uint32_t>(rounded);
}

void clear_entry_details(const char* path) {
    uint16_t handle = 0;
    if (create_handle(&handle, path, 0) != DosError::ok) {
        report_step_error("writing ");
    } else {
        if (dos_set_file_time(handle, 0, 0) != DosError::ok) {
            report_step_error("writing ");
        }
        if (close_handle(handle) != DosError::ok) {
            report_step_error("closing ");
        }
    }
    if (dos_set_attributes(path, 0) != DosError::ok) {
        report_step_error("writing ");
    }
}

const char* rename_to_single_char(const char* path, char* renamed) {
    // The new name stands in the file's own directory, so the file is
    // renamed in place on whichever drive it lives and its old name does not
    // stay readable in an erased entry.
    size_t cut = std::strlen(path);
    while (cut > 0 && path[cut - 1] != path_separator && path[cut - 1] != ':') {
        --cut;
    }
    std::memcpy(renamed, path, cut);
    for (const char* c = SINGLE_NAMES; *c != '\0'; ++c) {
        renamed[cut] = *c;
        renamed[cut + 1] = '\0';
        DosError error = dos_rename(path, renamed);
        if (error == DosError::ok) {
            return renamed;
        }
        // A name in use is refused with access denied; anything else is a
        // failure of the disk, after which no other name fares better.
        if (error != DosError::access_denied) {
            report_step_error("writing ");
            break;
        }
    }
    return path;
}

int measure_wipe_length(const char* path, uint32_t rounded_length, uint32_t* wipe_length) {
    uint16_t handle = 0;
    if (open_handle_rw(&handle, path) != DosError::ok) {
        report_file_error("opening ");
        return 1;
    }
    uint32_t held = 0;
    DosError failed = dos_held_bytes(handle, &held);
    DosError close_failed = close_handle(handle);
    if (failed != DosError::ok) {
        report_file_error("reading ");
        return 1;
    }
    // As after a pass, a failed close is told and the wipe goes on.
    if (close_failed != DosError::ok) {
        report_file_error("closing ");
    }
    *wipe_length = held < rounded_length ? held : rounded_length;
    return 0;
}

void handle_one_file(FileWipeSettings& settings, const char* directory, const FoundFile& file) {
    char path[FULL_PATH_SIZE];
    // A path DOS cannot hold, or a file too long for its rounded length to
    // be written, is refused before anything about it changes.
    if (join_path(path, sizeof path, directory, settings.current_name) != 0 || (settings.wipe && !file.length_fits)) {
        report_file_error("opening ");
        return;
    }
    // A file that went away or that may not be changed is reported and left.
    if (dos_set_attributes(path, file.kept_attribute) != DosError::ok) {
        report_file_error("opening ");
        return;
    }
    if (file.read_only) {
        put_text("Read-only restriction removed. ");
    }

    const char* target = path;
    char renamed[FULL_PATH_SIZE];
    if (settings.wipe) {
        uint32_t wipe_length = 0;
        if (measure_wipe_length(path, file.rounded_length, &wipe_length) != 0 ||
            wipe_file_passes(settings, path, wipe_length, file.read_only) != 0) {
            return;
        }
        // A file whose clusters cannot hold its length (a damaged volume)
        // had all it holds wiped, and cannot be read whole: that is said,
        // and it is deleted as asked, since nothing in it is worth keeping
        // and its name would stay readable.
        if (wipe_length < file.rounded_length) {
            report_file_error("reading ");
            put_char(' ');
        }
        clear_entry_details(path);
        target = rename_to_single_char(path, renamed);
    }
    if (delete_file(target) != DosError::ok) {
        report_file_error("deleting ");
        return;
    }
    put_text("Deleted.");
}
