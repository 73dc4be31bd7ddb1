// SX, the file wiper: overwrites every file that a file spec selects, over
// its whole allocated space, by the wipe pattern rules, then cuts it to
// length 0, gives it a one-character name and deletes it.
#include <cstring>

#include "directory_block.h"
#include "run_summary.h"
#include "wipe_plan.h"
#include "wipe_settings.h"
#include "utillib/cmdline.h"
#include "utillib/console.h"
#include "utillib/disk.h"
#include "utillib/file_spec.h"
#include "utillib/frame.h"
#include "utillib/paths.h"

namespace {

// Runs one wipe or delete job: main hands SX_PROGRAM to run_utility, and its entry sx_main takes
// the steps in a fixed order. The first word typed is completed and split into a directory and a
// name pattern, both are checked, and the switches then fill the rest of wipe_settings, the state
// shared with the summary and the directory walk. The summary and the question about confirmation
// come before the transfer buffer is taken and handle_directories starts, so a bad spec or too
// little memory ends the run before that walk.
const char* const USAGE[] = {
    "    SCRUBIX  filespec [switches]",
    "",
    "Switches",
    "    /G    Follow certain government rules for wiping",
    "    /LOG  Format output for LOGing to printer or file",
    "    /N    Non-wiping mode; erase but do not wipe",
    "    /P    Pause for wiping or deleting each file",
    "    /Rn   Repeat the wiping n times; default n=1",
    "    /S    Wipe or delete files in subdirectories also",
    "    /Vn   Wipe Value; default n=0",
    nullptr,
};

// What --help adds on this host.
const char* const HOST_EXAMPLES[] = {
    "  SX 'C:\\TMP\\*.BAK' /P           wipe and delete each .BAK file of C:\\TMP,",
    "                                 asking before each one",
    "  SX 'C:\\OLD\\*.*' /S /G          wipe C:\\OLD and everything below it by",
    "                                 the government rules",
    "  SX SECRET.TXT /R3 /V246        overwrite SECRET.TXT three times with F6h",
    "  SX calls itself Scrubix in its messages.  \"XJ\", in the message about",
    "  read-only files, is an attribute program that is not part of this suite:",
    "  chmod u+w the file on a directory drive, or mattrib -r it on an image.",
    "  What a wipe through a host file system cannot reach: see SX(1).",
    nullptr,
};

// Whether `typed` ends with "*.*": a name pattern beginning with "*.*" was
// then typed as such, not completed from a directory, a drive or a trailing
// separator.
bool typed_all_files(const char* typed) {
    size_t length = std::strlen(typed);
    return length >= 3 && std::strcmp(typed + length - 3, "*.*") == 0;
}

// The transfer buffer leaves this much of the data segment free.
constexpr uint16_t BUFFER_MARGIN = 100;

// The directory can be entered; the drive's current directory is the same
// afterwards.
void check_directory(char letter, const char* directory) {
    char remembered[CURRENT_DIRECTORY_SIZE];
    int have_remembered = current_directory_text(letter, remembered) == 0;
    if (change_directory(directory) != DosError::ok) {
        stop_directory_not_found(directory);
    }
    if (have_remembered && change_directory(remembered) != DosError::ok) {
        stop_directory_not_found(remembered);
    }
}

void read_switches(FileWipeSettings& s) {
    s.log = find_switch("LOG") != 0;
    s.subdirectories = find_switch("S") != 0;
    s.confirm_each = find_switch("P") != 0;
    int delete_only = find_switch("N") != 0;
    s.wipe = delete_only ? 0 : 1;
    // Government mode comes from /G through the plan, which /N clears.
    WipePlan plan = make_wipe_plan(delete_only);
    s.government = plan.government;
    s.wipe_value = plan.wipe_value;
    s.repeat_count = plan.repeat_count;
}

void take_transfer_buffer(FileWipeSettings& settings) {
    uint16_t room = heap_room();
    if (room <= BUFFER_MARGIN) {
        fail_out_of_memory();
    }
    uint16_t size = static_cast<uint16_t>(room - BUFFER_MARGIN);
    void* block = heap_alloc(size);
    if (block == nullptr) {
        fail_out_of_memory();
    }
    settings.buffer = static_cast<uint8_t*>(block);
    settings.buffer_size = size;
}

void sx_main(void*) {
    FileWipeSettings s;
    reset_wipe_settings(s);
    write_title_line();
    check_dos_version();
    if (wants_help()) {
        show_usage_text();
        stop_program();
    }
    for (int16_t i = 0; i < arg_count; ++i) {
        upper_text(arg_words[i]);
    }
    if (arg_count == 0) {
        stop_with("Must specify files to wipe");
    }
    const char* typed = arg_words[0];
    install_critical_error_handler();

    FileSpec spec = complete_file_spec(typed, SpecWildcards::none, FULL_PATH_MAX);
    char letter = spec.drive;
    if (!spec.fits) {
        stop_unreadable_drive(letter);
    }
    char* working = spec.text;
    if (split_file_spec(working, s.name_pattern, sizeof s.name_pattern) != 0) {
        stop_unreadable_drive(letter);
    }
    if (std::strncmp(s.name_pattern, "*.*", 3) == 0 && !typed_all_files(typed)) {
        stop_with("Must specify files to wipe");
    }
    if (full_path(working) != FullPath::done) {
        stop_unreadable_drive(letter);
    }
    check_directory(letter, working);
    read_drive_layout(letter, &s.drive_layout);

    read_switches(s);
    if (!pattern_has_wildcards(s)) {
        s.confirm_each = 1;
    }
    write_summary(s);
    if (!s.confirm_each) {
        ask_confirmation(s);
    }
    take_transfer_buffer(s);
    handle_directories(s, working);
    exit_program();
}

const UtilityProgram SX_PROGRAM = {"SX-Scrubix, ", USAGE,   DATA_PARAGRAPHS_FULL, STATIC_DATA_SX,
                                   sx_main,        nullptr, HOST_EXAMPLES};

}  // namespace

int main(int argc, char** argv) { run_utility(SX_PROGRAM, argc, argv); }
