// The directory blocks of a run and the walk that finds their directories.
#include "directory_block.h"

#include <cstring>

#include "file_engine.h"
#include "file_question.h"
#include "wipe_settings.h"
#include "utillib/console.h"
#include "utillib/directory_walk.h"
#include "utillib/frame.h"
#include "utillib/paths.h"

namespace {

// The attribute bits a handled file loses first, so that it can be changed.
constexpr uint8_t CLEARED_ATTRIBUTES = DOS_ATTR_READ_ONLY | DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM;

FoundFile found_file(const FileWipeSettings& settings, const FindData& data) {
    FoundFile file{};
    file.read_only = (data.attribute & DOS_ATTR_READ_ONLY) ? 1 : 0;
    file.kept_attribute = static_cast<uint8_t>(data.attribute & ~CLEARED_ATTRIBUTES);
    file.rounded_length = rounded_length_of(data.size, cluster_bytes(settings), &file.length_fits);
    return file;
}

// What the walk keeps from one directory to the next: the run's settings,
// and the directory whose unreadable state was last reported, so that its block and the walk below
// it do not tell it twice.
struct WalkState {
    FileWipeSettings& settings;
    char reported_unreadable[FULL_PATH_SIZE];
};

// A directory that cannot be read (a disk error) is an error of the run,
// never a directory without files; the run goes on.
void report_unreadable(WalkState& walk, const char* path) {
    exit_code = 1;
    if (std::strcmp(walk.reported_unreadable, path) == 0) {
        return;
    }
    std::strncpy(walk.reported_unreadable, path, sizeof walk.reported_unreadable - 1);
    put_line_end();
    put_text("  ");
    put_error_operation("reading ");
    put_text(path);
}

// The walk's report, outside any block: a line of its own.
void report_unreadable_walk(void* context, const char* path) {
    WalkState& walk = *static_cast<WalkState*>(context);
    int already = std::strcmp(walk.reported_unreadable, path) == 0;
    report_unreadable(walk, path);
    if (!already) {
        put_line_end();
    }
}

// Every file of `path` that matches the name pattern, through its question
// and the engine.
void handle_matching_files(WalkState& walk, const char* path) {
    FileWipeSettings& settings = walk.settings;
    char spec[FULL_PATH_SIZE];
    FindData data;
    std::memset(&data, 0, sizeof data);
    int no_files = 1;
    if (join_path(spec, sizeof spec, path, settings.name_pattern) != 0) {
        stop_too_complex();
    }
    set_dta(&data);
    int found = find_first(spec, FIND_FILES);
    while (found) {
        put_line_end();
        no_files = 0;
        std::memcpy(settings.current_name, data.name, sizeof data.name);
        settings.current_name[sizeof settings.current_name - 1] = '\0';
        FoundFile file = found_file(settings, data);
        if (!settle_file_question(settings, file.read_only)) {
            handle_one_file(settings, path, file);
        }
        set_dta(&data);
        found = find_next();
    }
    if (search_failed()) {
        report_unreadable(walk, path);
    } else if (no_files) {
        put_line_end();
        put_text("  No files.");
    }
    put_line_end();
}

void handle_directory(void* context, const char* path) {
    put_line_end();
    put_text("Directory: ");
    put_text(path);
    handle_matching_files(*static_cast<WalkState*>(context), path);
}

}  // namespace

void handle_directories(FileWipeSettings& settings, const char* start) {
    // A directory's searches: its name pattern, and the walk's "*.*".
    size_t pattern = std::strlen(settings.name_pattern);
    WalkState state{settings, {}};
    DirectoryWalk walk = {handle_directory,          settings.subdirectories != 0, WALK_DEPTH_MAX,
                          pattern > 3 ? pattern : 3, report_unreadable_walk,       &state};
    walk_directories(start, walk);
}
