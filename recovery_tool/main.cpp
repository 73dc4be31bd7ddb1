// RX, the erased-file recovery tool.  This edition shows its title and usage
// text only: the scan and the restoring of erased entries are not built yet.
#include "utillib/cmdline.h"
#include "utillib/console.h"
#include "utillib/frame.h"

namespace {

const char* const USAGE[] = {
    "    RX [filespec] [/A]",
    "",
    "Switch",
    "    /A  Run in automatic (non-interactive) mode",
    nullptr,
};

void rx_main() {
    write_title_line();
    check_dos_version();
    show_usage_text();
    if (!wants_help()) {
        put_line("This edition of RX does not revive files yet.");
        exit_code = 1;
    }
    stop_program();
}

const UtilityProgram RX_PROGRAM = {"RX-Revivex, ", USAGE, DATA_PARAGRAPHS_RX, STATIC_DATA_RX, rx_main, nullptr};

}  // namespace

int main(int argc, char** argv) { run_utility(RX_PROGRAM, argc, argv); }
