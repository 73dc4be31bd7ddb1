// The directory walk of a run.
#include "file_wiper/directory_walk.h"

#include <cstring>

#include "file_wiper/file_engine.h"
#include "file_wiper/file_question.h"
#include "file_wiper/path_join.h"
#include "file_wiper/wipe_settings.h"
#include "utillib/console.h"
#include "utillib/frame.h"
#include "utillib/paths.h"

namespace {

// The walk's path buffers, and the room DOS gives a path: the drive, ':',
// the root's separator and 63 characters.
constexpr int WALK_PATH_SIZE = 86;
constexpr size_t DOS_PATH_MAX = 66;

[[noreturn]] void stop_too_complex() {
    put_line_end();
    put_line("Directories too complex");
    exit_code = 1;
    stop_program();
}

// 1 when the searches of handle_directory in `directory` fit a DOS path.
int searchable(const char* directory) {
    size_t pattern = std::strlen(wipe_settings.name_pattern);
    size_t longest = pattern > 3 ? pattern : 3;
    return std::strlen(directory) + 1 + longest <= DOS_PATH_MAX ? 1 : 0;
}

FoundFile found_file(const FindData& data) {
    FoundFile file{};
    file.read_only = (data.attribute & 0x01) ? 1 : 0;
    file.kept_attribute = static_cast<uint8_t>(data.attribute & ~0x07);
    file.rounded_length = rounded_length_of(data.size, cluster_bytes(), &file.length_fits);
    return file;
}

}  // namespace

void handle_directory(const char* path, int depth) {
    put_line_end();
    put_text("Directory: ");
    put_text(path);
    handle_matching_files(path);
    if (wipe_settings.subdirectories) {
        handle_subdirectories(path, depth);
    }
}

void handle_matching_files(const char* path) {
    char spec[FULL_PATH_SIZE];
    FindData data;
    std::memset(&data, 0, sizeof data);
    int no_files = 1;
    if (!join_path(spec, sizeof spec, path, wipe_settings.name_pattern)) {
        stop_too_complex();
    }
    set_dta(&data);
    int found = find_first(spec, FIND_FILES);
    while (found) {
        put_line_end();
        no_files = 0;
        std::memcpy(wipe_settings.current_name, data.name, sizeof data.name);
        wipe_settings.current_name[sizeof wipe_settings.current_name - 1] = '\0';
        FoundFile file = found_file(data);
        if (!settle_file_question(file.read_only)) {
            handle_one_file(path, file);
        }
        set_dta(&data);
        found = find_next();
    }
    if (no_files) {
        put_line_end();
        put_text("  No files.");
    }
    put_line_end();
}

void handle_subdirectories(const char* path, int depth) {
    char spec[WALK_PATH_SIZE];
    char subdirectory[WALK_PATH_SIZE];
    FindData data;
    std::memset(&data, 0, sizeof data);
    if (!join_path(spec, sizeof spec, path, "*.*")) {
        stop_too_complex();
    }
    set_dta(&data);
    int found = find_first(spec, FIND_FILES_AND_DIRS);
    while (found) {
        if ((data.attribute & 0x10) != 0 && data.name[0] != '.') {
            // A subdirectory too deep, or whose search or files would not fit
            // a DOS path, stops the walk rather than being passed over.
            if (depth >= WALK_DEPTH_MAX ||
                !join_path(subdirectory, sizeof subdirectory, path, data.name) ||
                !searchable(subdirectory)) {
                stop_too_complex();
            }
            handle_directory(subdirectory, depth + 1);
            set_dta(&data);
        }
        found = find_next();
    }
}
