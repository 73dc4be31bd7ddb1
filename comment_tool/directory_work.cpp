// One directory's entries and its comment file, and the walk over the
// directories of a run.
#include "directory_work.h"

#include <cstring>

#include "listing.h"
#include "nq_run.h"
#include "utillib/console.h"
#include "utillib/directory_walk.h"
#include "utillib/frame.h"
#include "utillib/keyboard.h"
#include "utillib/paths.h"

namespace {

[[noreturn]] void stop_unreadable_directory(void*, const char* dir);

// Room for a directory, a separator and the longest name pattern.
constexpr int SEARCH_SPEC_SIZE = DOS_PATH_SIZE + 1 + sizeof RunSettings::name_part;

// The longest name a directory's work adds to its path: the comment file,
// or the name pattern's search (a DOS name has at most 12 characters).
size_t own_path_room(const RunSettings& settings) {
    size_t name = std::strlen(COMMENT_FILE_NAME);
    size_t pattern = std::strlen(settings.name_part);
    if (pattern > 12) pattern = 12;
    return pattern > name ? pattern : name;
}

// "*.*" and its like: three characters, '*' first and third.
bool selects_all(const char* name_part) {
    return std::strlen(name_part) == 3 && name_part[0] == '*' && name_part[2] == '*';
}

// Opens the directory's comment file, or creates it in edit mode.  Gives
// true when a file is open and loaded (or new) in nq.comments.
bool open_comment_file(NqRun& nq, const char* dir) {
    const RunSettings& settings = nq.settings;
    CommentTable& comments = nq.comments;
    if (join_path(comments.path, sizeof comments.path, dir, COMMENT_FILE_NAME) != 0) stop_too_complex();
    FindData probe;
    set_dta(&probe);
    bool found = find_first(comments.path, FIND_FILES) != 0;
    // A directory that cannot be read is not one without comments.
    if (!found && search_failed()) stop_unreadable_directory(nullptr, dir);
    DosError open_error = DosError::ok;
    if (found) {
        open_error = open_handle_rw(&comments.handle, comments.path);
        if (open_error == DosError::ok) {
            comments.open = true;
            comments.untouched = false;
            load_comment_file(comments);
            return true;
        }
    }
    if (settings.pack_mode || settings.delete_mode) {
        // A file that is there but cannot be opened cannot be changed: that
        // is an error, not a directory without comments.
        if (found) stop_on_file_error(comments.path, FileOperation::Opening);
        return false;
    }
    if (!settings.edit_mode) return false;
    if (found && open_error != DosError::file_not_found) stop_on_file_error(comments.path, FileOperation::Opening);
    if (create_handle(&comments.handle, comments.path, 0) != DosError::ok)
        stop_on_file_error(comments.path, FileOperation::Opening);
    comments.open = true;
    comments.untouched = true;
    new_comment_table(comments);
    return true;
}

// The "ALL comments" question of /D with a pattern like *.*: false when
// it was not answered yes (the run then ends).
void ask_delete_all() {
    put_text("Are you sure you want to remove ALL comments (Y/N)? ");
    int answer = ask_yes_no();
    put_line_end();
    put_line_end();
    if (answer != 2) {
        put_text("no comments deleted");
        put_line_end();
        exit_program();
    }
}

void list_entry(NqRun& nq, const char* dir, const char* shown_name, const FindData& entry, bool have_file) {
    RunSettings& settings = nq.settings;
    if (!settings.only_commented) {
        list_heading(nq, dir);
        ++settings.entry_count;
        list_name(shown_name);
        if (!settings.long_form) list_details(entry);
    }
    int slot = have_file ? find_comment(nq.comments, entry.name) : -1;
    if (slot >= 0) {
        if (settings.only_commented) {
            list_heading(nq, dir);
            ++settings.entry_count;
            list_name(shown_name);
            if (!settings.long_form) list_details(entry);
        }
        list_comment(record_comment(nq.comments, slot), settings.long_form ? COMMENT_BYTES : SHORT_COMMENT_CHARS);
        if (settings.only_commented) {
            put_line_end();
            count_output_line();
        }
    }
    if (!settings.only_commented) {
        put_line_end();
        count_output_line();
    }
}

void comment_entry(NqRun& nq, const char* dir, const char* shown_name, const FindData& entry) {
    RunSettings& settings = nq.settings;
    if (!name_can_hold_comment(entry.name)) return;
    list_heading(nq, dir);
    list_name(shown_name);
    list_details(entry);
    list_comment(settings.comment_text, settings.long_form ? COMMENT_BYTES : SHORT_COMMENT_CHARS);
    put_line_end();
    store_comment(nq.comments, entry.name, settings.comment_text);
    ++settings.entry_count;
}

void uncomment_entry(NqRun& nq, const char* dir, const char* shown_name, const FindData& entry) {
    int slot = find_comment(nq.comments, entry.name);
    if (slot < 0) return;
    list_heading(nq, dir);
    ++nq.settings.entry_count;
    list_name(shown_name);
    list_details(entry);
    put_line_end();
    erase_comment(nq.comments, slot);
}

// A directory whose entries cannot be read (a disk error) ends the run
// with the reading error of its path: it is never listed as empty.
[[noreturn]] void stop_unreadable_directory(void*, const char* dir) { stop_on_file_error(dir, FileOperation::Reading); }

// `dir` is an absolute DOS path of at most DOS_PATH_MAX characters; the
// walk's context is the run.
void process_directory(void* context, const char* dir) {
    NqRun& nq = *static_cast<NqRun*>(context);
    const RunSettings& settings = nq.settings;
    begin_directory_listing(nq);
    bool have_file = open_comment_file(nq, dir);
    if (!have_file && (settings.pack_mode || settings.delete_mode)) return;
    if (settings.pack_mode) {
        pack_comment_file(nq.comments);
        return;
    }
    bool delete_all = false;
    if (settings.delete_mode && selects_all(settings.name_part)) {
        ask_delete_all();
        delete_all = true;
    }

    char spec[SEARCH_SPEC_SIZE];
    if (join_path(spec, sizeof spec, dir, settings.name_part) != 0) stop_too_complex();
    FindData entry;
    set_dta(&entry);
    for (int more = find_first(spec, FIND_FILES_AND_DIRS); more; more = find_next()) {
        entry.name[sizeof entry.name - 1] = '\0';
        char shown_name[sizeof entry.name];
        if (entry.attribute & DOS_ATTR_DIRECTORY)
            std::memcpy(shown_name, entry.name, sizeof entry.name);
        else
            lower_copy(entry.name, shown_name);

        if (settings.listing)
            list_entry(nq, dir, shown_name, entry, have_file);
        else if (settings.edit_mode && settings.comment_words)
            comment_entry(nq, dir, shown_name, entry);
        else if (settings.edit_mode) {
            if (name_can_hold_comment(entry.name)) edit_entry_comment(nq, dir, shown_name, entry);
        } else
            uncomment_entry(nq, dir, shown_name, entry);

        set_dta(&entry);
        if (!in_full_screen_editor(settings)) poll_pause_key();
    }
    if (search_failed()) stop_unreadable_directory(nullptr, dir);

    if (have_file) close_comment_file(nq.comments);
    // The close has deleted a file whose comments were all erased.
    if (delete_all) delete_comment_file(nq.comments, true);
}

}  // namespace

int nesting_limit(int command_tail_length) { return command_tail_length >= 14 ? 24 : 25; }

void visit_directories(NqRun& nq, const char* start) {
    size_t room = own_path_room(nq.settings);
    if (!directory_fits(start, room)) stop_too_complex();
    DirectoryWalk walk = {process_directory,           nq.settings.with_subdirs != 0,
                          nq.settings.depth_limit - 1, room,
                          stop_unreadable_directory,   &nq};
    walk_directories(start, walk);
}
