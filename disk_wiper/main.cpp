// KZ, the disk wiper: overwrites the erased data space or the whole of a
// FAT drive, below the file system.
#include "run.h"
#include "utillib/disk.h"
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

const UtilityProgram KZ_PROGRAM = {"KZ-Blankor, ", USAGE,   DATA_PARAGRAPHS_FULL,
                                   STATIC_DATA_KZ, kz_main, exit_after_reset};

}  // namespace

int main(int argc, char** argv) { run_utility(KZ_PROGRAM, argc, argv); }
