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

// What --help adds on this host.
const char* const HOST_EXAMPLES[] = {
    "  DOSDRIVE_A=floppy.img KZ A: /E     overwrite the free space of the image",
    "  DOSDRIVE_D=disk.img#2 KZ D: /G     overwrite all of partition 2, system",
    "                                     area included, by the government rules",
    "  KZ asks \"Proceed (Y/N) ?\" before it writes anything.  It works on image",
    "  drives only.  KZ calls itself Blankor in its messages.  See KZ(1).",
    nullptr,
};

// The frame's routines of KZ, which keeps no state for them: its run, and
// the way out that resets the disks first.
void kz_run(void*) { kz_main(); }
[[noreturn]] void kz_stop(void*) { exit_after_reset(); }

const UtilityProgram KZ_PROGRAM = {"KZ-Blankor, ", USAGE,   DATA_PARAGRAPHS_FULL, STATIC_DATA_KZ,
                                   kz_run,         kz_stop, HOST_EXAMPLES};

}  // namespace

int main(int argc, char** argv) { run_utility(KZ_PROGRAM, argc, argv); }
