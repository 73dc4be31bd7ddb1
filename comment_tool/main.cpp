// NQ, the file comment tool.  This edition shows its title and usage text
// only: the listing, the comment database and the editor are not built yet.
#include "utillib/cmdline.h"
#include "utillib/console.h"
#include "utillib/frame.h"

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

void nq_main() {
    write_title_line();
    check_dos_version();
    show_usage_text();
    if (!wants_help()) {
        put_line("This edition of NQ does not list or change comments yet.");
        exit_code = 1;
    }
    stop_program();
}

const UtilityProgram NQ_PROGRAM = {"NQ-Notelo, ", USAGE, DATA_PARAGRAPHS_FULL, STATIC_DATA_NQ, nq_main, nullptr};

}  // namespace

int main(int argc, char** argv) { run_utility(NQ_PROGRAM, argc, argv); }
