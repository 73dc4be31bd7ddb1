// NQ, the file comment tool: lists directories with a one-line comment
// beside each entry, and attaches, edits, removes and compacts comments.
#include <cstring>

#include "listing.h"
#include "nq_run.h"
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

// The directory of the working path must exist; the drive's current
// directory is the same afterwards.
void check_directory(char drive_letter, char* working) {
    FullPath result = full_path(working);
    if (result == FullPath::no_current_directory) stop_unreadable_drive(drive_letter);
    if (result != FullPath::done || text_length(working) > DOS_PATH_MAX) stop_directory_not_found(working);
    char saved[CURRENT_DIRECTORY_SIZE];
    if (current_directory_text(drive_letter, saved) != 0) stop_unreadable_drive(drive_letter);
    if (change_directory(working) != DosError::ok) stop_directory_not_found(working);
    if (change_directory(saved) != DosError::ok) stop_directory_not_found(saved);
}

// Every stop of the run: no empty comment file is left behind.
[[noreturn]] void nq_stop(void* context) {
    if (context != nullptr) abandon_comment_file(static_cast<NqRun*>(context)->comments);
    exit_program();
}

void nq_main(void* context) {
    NqRun& nq = *static_cast<NqRun*>(context);
    RunSettings& settings = nq.settings;

    write_title_line();
    check_dos_version();
    if (wants_help()) {
        show_usage_text();
        stop_program();
    }
    if (arg_count > 0) upper_text(arg_words[0]);
    read_run_settings(settings);
    if (in_full_screen_editor(settings) && !editor_screen_fits()) {
        // Drawn on a smaller terminal the panel would break apart.
        write_error_text("The editor needs a screen of at least 80 columns and 25 rows\r\n");
        stop_failed();
    }
    if (!settings.ascii_screen) read_screen_attribute(nq.screen, in_full_screen_editor(settings));
    count_output_line();
    count_output_line();

    const char* typed = arg_count > 0 ? arg_words[0] : "";
    bool wildcards = !settings.edit_mode && !settings.delete_mode;
    FileSpec spec = complete_file_spec(typed, wildcards ? SpecWildcards::leading_dot : SpecWildcards::none);
    // A word of the command tail always leaves room for what completion adds.
    if (!spec.fits) stop_directory_not_found(typed);
    settings.drive_letter = spec.drive;
    char* working = spec.text;
    // The name part of a completed spec always fits the pattern's room.
    if (split_file_spec(working, settings.name_part, sizeof settings.name_part) != 0) stop_directory_not_found(typed);
    install_critical_error_handler();
    check_directory(settings.drive_letter, working);

    uint16_t room = heap_room();
    if (room < HEAP_KEPT_FREE || set_up_comment_table(nq.comments, static_cast<uint16_t>(room - HEAP_KEPT_FREE)) != 0)
        stop_with("Insufficent Memory");

    visit_directories(nq, working);
    if (!settings.pack_mode) write_summary(settings);
    exit_program();
}

const UtilityProgram NQ_PROGRAM = {"NQ-Notelo, ", USAGE,   DATA_PARAGRAPHS_FULL, STATIC_DATA_NQ,
                                   nq_main,       nq_stop, HOST_EXAMPLES};

}  // namespace

// The run's state lives here, for the whole process: the frame gives it to
// nq_main and to nq_stop.  The command tail's length, measured before the
// frame starts, sets the nesting limit of the walk.
int main(int argc, char** argv) {
    char tail[128];
    NqRun nq(host_command_tail(argc, argv, tail));
    run_utility(NQ_PROGRAM, argc, argv, &nq);
}
