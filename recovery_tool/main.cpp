// RX, the erased-file recovery tool: looks in one directory of a local FAT
// disk for erased entries whose data space is still free and gives them back.
#include "entry_listing.h"
#include "erased_scan.h"
#include "exfat_scan.h"
#include "file_spec.h"
#include "name_check.h"
#include "restoration.h"
#include "utillib/cmdline.h"
#include "utillib/console.h"
#include "utillib/disk.h"
#include "utillib/file_spec.h"
#include "utillib/fat.h"
#include "utillib/frame.h"
#include "utillib/paths.h"

namespace {

const char* const USAGE[] = {
    "    RX [filespec] [/A]", "", "Switch", "    /A  Run in automatic (non-interactive) mode", nullptr,
};

// What --help adds on this host.
const char* const HOST_EXAMPLES[] = {
    "  DOSDRIVE_A=floppy.img RX 'A:\\*.*'",
    "          list the erased files of A:\\ and bring back those you choose,",
    "          asking for the first letter of each name",
    "  DOSDRIVE_A=floppy.img RX 'A:\\DOCS\\*.TXT' /A",
    "          bring back every erased .TXT file of A:\\DOCS that can be,",
    "          choosing the first letters itself",
    "  RX works on image drives only; work on a copy of the image when the",
    "  data matters.  RX calls itself Revivex in its messages.  See RX(1).",
    nullptr,
};

// The one record of the run.
ErasedScan the_scan;

void write_explanation(const ErasedScan& scan) {
    if (scan.first_given) return;
    put_line_end();
    put_line("   Erased files lose the first character of their names.");
    if (scan.automatic) {
        put_line("   Revivex will automatically replace them.");
    } else {
        put_line("   After selecting each file to Revivex, you will be");
        put_line("   asked to supply the missing character.");
    }
}

void rx_main(void*) {
    write_title_line();
    check_dos_version();
    if (wants_help()) {
        show_usage_text();
        stop_program();
    }

    ErasedScan* scan = &the_scan;
    reset_erased_scan(scan);
    for (int16_t i = 0; i < arg_count; ++i) upper_text(arg_words[i]);
    scan->automatic = find_switch("A") != 0 ? 1 : 0;
    const char* typed = arg_count > 0 ? arg_words[0] : "";

    FileSpec spec = complete_file_spec(typed, SpecWildcards::lone_leading_dot);
    if (!spec.fits) stop_directory_not_found(typed);
    char* directory_part = spec.text;
    char letter = spec.drive;

    require_local_drive(letter, "'A:\\*.*'");

    char file_part[FILE_SPEC_SIZE];
    // The parts of a spec that fits FILE_SPEC_SIZE fit it too.
    if (split_file_spec(directory_part, file_part, FILE_SPEC_SIZE) != 0) stop_directory_not_found(typed);
    make_name_pattern(file_part, scan->pattern);
    scan->pattern[0] = '?';
    scan->given_first = static_cast<uint8_t>(file_part[0]);

    install_critical_error_handler();
    ExfatLayout exfat{};
    if (exfat_probe(letter, &exfat) != 0) exfat_recover(letter, directory_part, file_part, scan->automatic);

    char resolved[FULL_PATH_SIZE];
    if (find_directory(directory_part, resolved, &scan->dir_start, &letter, &scan->params) != DirectoryFound::found)
        stop_directory_not_found(directory_part);

    read_and_scan(scan);
    write_scan_summary(resolved, file_part, scan->erased_count, scan->revivable_count);

    // A first character that no name may begin with (a blank, '+', a control
    // character ...) names nothing: the entry's character is asked for.
    scan->first_given = scan->given_first != '*' && scan->given_first != '?' && valid_first_char(scan->given_first);
    write_explanation(*scan);

    restore_erased(scan);
    exit_after_reset();
}

// Every stop of RX resets the disks first.
[[noreturn]] void rx_stop(void*) { exit_after_reset(); }

const UtilityProgram RX_PROGRAM = {"RX-Revivex, ", USAGE,   DATA_PARAGRAPHS_RX, STATIC_DATA_RX,
                                   rx_main,        rx_stop, HOST_EXAMPLES};

}  // namespace

int main(int argc, char** argv) { run_utility(RX_PROGRAM, argc, argv); }
