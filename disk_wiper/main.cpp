// KZ, the disk wiper.  This edition shows its title and usage text only:
// the wiping of drives is not built yet.
#include "utillib/cmdline.h"
#include "utillib/console.h"
#include "utillib/frame.h"

namespace {

const char* const USAGE[] = {
    "    BLANKOR d: [switches]",
    "",
    "Switches",
    "    /E    Wipe all Erased and unused data space only",
    "    /G    Follow certain government rules for wiping",
    "    /LOG  Format output for LOGing to file or printer",
    "    /Rn   Repeat wiping n times; default n=1",
    "    /Vn   Wipe value; default n=0",
    nullptr,
};

void kz_main() {
    write_title_line();
    check_dos_version();
    show_usage_text();
    if (!wants_help()) {
        put_line("This edition of KZ does not wipe drives yet.");
        exit_code = 1;
    }
    stop_program();
}

const UtilityProgram KZ_PROGRAM = {"KZ-Blankor, ", USAGE, DATA_PARAGRAPHS_FULL, STATIC_DATA_KZ, kz_main, nullptr};

}  // namespace

int main(int argc, char** argv) { run_utility(KZ_PROGRAM, argc, argv); }
