// SX, the file wiper.  This edition shows its title and usage text only:
// the wiping of files is not built yet.
#include "utillib/cmdline.h"
#include "utillib/console.h"
#include "utillib/frame.h"

namespace {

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

void sx_main() {
    write_title_line();
    check_dos_version();
    show_usage_text();
    if (!wants_help()) {
        put_line("This edition of SX does not wipe files yet.");
        exit_code = 1;
    }
    stop_program();
}

const UtilityProgram SX_PROGRAM = {"SX-Scrubix, ", USAGE, DATA_PARAGRAPHS_FULL, STATIC_DATA_SX, sx_main, nullptr};

}  // namespace

int main(int argc, char** argv) { run_utility(SX_PROGRAM, argc, argv); }
