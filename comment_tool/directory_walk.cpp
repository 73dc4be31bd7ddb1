// Walking the directories below the file spec's directory.
#include "comment_tool/directory_walk.h"

#include <cstring>

#include "comment_tool/comment_file.h"
#include "comment_tool/directory_work.h"
#include "comment_tool/run_settings.h"
#include "utillib/console.h"
#include "utillib/frame.h"
#include "utillib/paths.h"

namespace {

[[noreturn]] void stop_too_complex() {
    exit_code = 1;
    put_line_end();
    put_line("Directories too complex");
    exit_program();
}

// `dir`, a separator unless it ends with one, and `name`, into `out`
// (DIR_PATH_SIZE bytes); false when that is longer than DOS allows.
bool join_path(const char* dir, const char* name, char* out) {
    size_t dir_length = std::strlen(dir);
    bool separator = dir_length == 0 || dir[dir_length - 1] != path_separator;
    size_t length = dir_length + (separator ? 1 : 0) + std::strlen(name);
    if (length > static_cast<size_t>(DIR_PATH_MAX)) return false;
    std::memcpy(out, dir, dir_length);
    if (separator) out[dir_length++] = path_separator;
    std::memcpy(out + dir_length, name, std::strlen(name) + 1);
    return true;
}

// Whether every path built in `dir` fits DOS's limit: the comment file,
// the search of the name pattern (a DOS name has at most 12 characters)
// and the search of the walk.
bool paths_fit_in(const char* dir) {
    size_t length = std::strlen(dir);
    if (length == 0 || dir[length - 1] != path_separator) ++length;
    size_t name = std::strlen(COMMENT_FILE_NAME);
    size_t pattern = std::strlen(run.name_part);
    if (pattern > 12) pattern = 12;
    if (pattern > name) name = pattern;
    return length + name <= static_cast<size_t>(DIR_PATH_MAX);
}

void walk_subdirectories(const char* dir, int depth) {
    char spec[DIR_PATH_SIZE + 4];
    size_t dir_length = std::strlen(dir);
    std::memcpy(spec, dir, dir_length);
    if (dir_length == 0 || dir[dir_length - 1] != path_separator) spec[dir_length++] = path_separator;
    std::memcpy(spec + dir_length, "*.*", 4);

    FindData found;
    set_dta(&found);
    for (int more = find_first(spec, FIND_FILES_AND_DIRS); more; more = find_next()) {
        if ((found.attribute & DOS_ATTR_DIRECTORY) != 0 && found.name[0] != '.') {
            char sub[DIR_PATH_SIZE];
            if (depth + 1 >= run.depth_limit || !join_path(dir, found.name, sub)) stop_too_complex();
            visit_directory(sub, depth + 1);
        }
        set_dta(&found);
    }
}

}  // namespace

int nesting_limit(int command_tail_length) { return command_tail_length >= 14 ? 24 : 25; }

void visit_directory(const char* dir, int depth) {
    if (!paths_fit_in(dir)) stop_too_complex();
    process_directory(dir);
    if (run.with_subdirs) walk_subdirectories(dir, depth);
}
