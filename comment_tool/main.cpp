// NQ, the file comment tool: lists directories with a one-line comment
// beside each entry, and attaches, edits, removes and compacts comments.
#include <cstring>

#include "comment_editor.h"
#include "comment_file.h"
#include "directory_work.h"
#include "listing.h"
#include "run_settings.h"
#include "screen.h"
#include "platform/host.h"
#include "utillib/cmdline.h"
#include "utillib/console.h"
#include "utillib/file_spec.h"
#include "utillib/frame.h"
#include "utillib/keyboard.h"
#include "utillib/paths.h"

namespace {

const char* const USAGE[] = {
    "  NQ [filespec] [comment] [switches]",
    "",
    "  Switches",
    "    /C     List only files that have comments attached",
    "    /D     Delete filename comment",
    "    /E     Edit or add a comment, in full-screen mode",
    "    /L     Long format, displays all of long comments",
    "    /N     Not 100% IBM-compatible (if needed with /E)",
    "    /P     Enter Pause mode; press any key to continue",
    "    /PACK  Compress the NOTELO.NQ file (optional)",
    "    /S     Include subdirectories in listing",
    nullptr,
};

// What --help adds on this host.
const char* const HOST_EXAMPLES[] = {
    "  NQ 'C:\\DOCS\\*.TXT' /S         list C:\\DOCS and the directories below it",
    "  NQ REPORT.TXT 'First draft'    attach a comment to REPORT.TXT",
    "  NQ REPORT.TXT /D               remove the comment of REPORT.TXT",
    "  NQ /E                          edit the comments of the current directory",
    "  DOSDRIVE_C=~/docs NQ /C        the files of ~/docs that have comments",
    "  The comments of a directory are kept in its file NOTELO.NQ; NQ calls",
    "  itself Notelo in its title line.  See NQ(1).",
    nullptr,
};

// The table keeps this many bytes of the heap free.
constexpr uint16_t HEAP_KEPT_FREE = 50;

// Length of the command tail, measured before the frame starts.
int command_tail_length = 0;

// The directory of the working path must exist; the drive's current
// directory is the same afterwards.
void check_directory(char* working) {
    FullPath result = full_path(working);
    if (result == FullPath::no_current_directory) stop_unreadable_drive(run.drive_letter);
    if (result != FullPath::done || text_length(working) > DOS_PATH_MAX) stop_directory_not_found(working);
    char saved[CURRENT_DIRECTORY_SIZE];
    if (current_directory_text(run.drive_letter, saved) != 0) stop_unreadable_drive(run.drive_letter);
    if (change_directory(working) != DosError::ok) stop_directory_not_found(working);
    if (change_directory(saved) != DosError::ok) stop_directory_not_found(saved);
}

// Every stop of the run: no empty comment file is left behind.
[[noreturn]] void nq_stop() {
    abandon_comment_file();
    exit_program();
}

void nq_main() {
    reset_run_settings();
    reset_screen_state();
    reset_comment_editor();
    run.depth_limit = static_cast<int16_t>(nesting_limit(command_tail_length));

    write_title_line();
    check_dos_version();
    if (wants_help()) {
        show_usage_text();
        stop_program();
    }
    if (arg_count > 0) upper_text(arg_words[0]);
    read_run_settings();
    if (in_full_screen_editor() && !editor_screen_fits()) {
        // Drawn on a smaller terminal the panel would break apart.
        write_error_text("The editor needs a screen of at least 80 columns and 25 rows\r\n");
        stop_failed();
    }
    if (!run.ascii_screen) read_screen_attribute(in_full_screen_editor());
    count_output_line();
    count_output_line();

    const char* typed = arg_count > 0 ? arg_words[0] : "";
    bool wildcards = !run.edit_mode && !run.delete_mode;
    FileSpec spec = complete_file_spec(typed, wildcards ? SpecWildcards::leading_dot : SpecWildcards::none);
    // A word of the command tail always leaves room for what completion adds.
    if (!spec.fits) stop_directory_not_found(typed);
    run.drive_letter = spec.drive;
    char* working = spec.text;
    // The name part of a completed spec always fits the pattern's room.
    if (split_file_spec(working, run.name_part, sizeof run.name_part) != 0) stop_directory_not_found(typed);
    install_critical_error_handler();
    check_directory(working);

    uint16_t room = heap_room();
    if (room < HEAP_KEPT_FREE || set_up_comment_table(static_cast<uint16_t>(room - HEAP_KEPT_FREE)) != 0)
        stop_with("Insufficent Memory");

    visit_directories(working);
    if (!run.pack_mode) write_summary();
    exit_program();
}

const UtilityProgram NQ_PROGRAM = {"NQ-Notelo, ", USAGE,   DATA_PARAGRAPHS_FULL, STATIC_DATA_NQ,
                                   nq_main,       nq_stop, HOST_EXAMPLES};

}  // namespace

int main(int argc, char** argv) {
    char tail[128];
    command_tail_length = host_command_tail(argc, argv, tail);
    run_utility(NQ_PROGRAM, argc, argv);
}
