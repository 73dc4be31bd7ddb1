// Walking the subdirectories of a directory, with the checks that stop a
// walk going where DOS cannot follow.
#include "utillib/directory_walk.h"

#include <cstring>

#include "utillib/console.h"
#include "utillib/frame.h"
#include "utillib/paths.h"

namespace {

// A directory of the walk, a separator and "*.*".
constexpr int SEARCH_SPEC_SIZE = DOS_PATH_SIZE + 4;

// Every subdirectory of `directory`, which lies `depth` levels below the start.
void walk_below(const char* directory, int depth, const DirectoryWalk& walk) {
    char spec[SEARCH_SPEC_SIZE];
    if (join_path(spec, sizeof spec, directory, "*.*") != 0) stop_too_complex();
    FindData found;
    std::memset(&found, 0, sizeof found);
    set_dta(&found);
    for (int more = find_first(spec, FIND_FILES_AND_DIRS); more; more = find_next()) {
        if ((found.attribute & DOS_ATTR_DIRECTORY) == 0 || found.name[0] == '.') continue;
        char subdirectory[DOS_PATH_SIZE];
        if (depth >= walk.deepest || join_path(subdirectory, sizeof subdirectory, directory, found.name) != 0 ||
            !directory_fits(subdirectory, walk.own_path_room))
            stop_too_complex();
        walk.visit(walk.context, subdirectory);
        walk_below(subdirectory, depth + 1, walk);
        // The visit and the walk below searched with their own records.
        set_dta(&found);
    }
    // A directory that could not be read whole is never taken for one
    // without subdirectories.
    if (search_failed()) walk.unreadable(walk.context, directory);
}

}  // namespace

void walk_directories(const char* start, const DirectoryWalk& walk) {
    walk.visit(walk.context, start);
    if (walk.subdirectories) walk_below(start, 0, walk);
}

int directory_fits(const char* directory, size_t room) {
    size_t length = std::strlen(directory);
    if (length == 0 || directory[length - 1] != path_separator) ++length;
    return length + room <= static_cast<size_t>(DOS_PATH_MAX) ? 1 : 0;
}

void stop_too_complex() {
    put_line_end();
    stop_with("Directories too complex");
}
