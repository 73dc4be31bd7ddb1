// Reading the switches and the comment words of the command line.
#include "run_settings.h"

#include <cstring>

#include "utillib/cmdline.h"
#include "utillib/keyboard.h"

RunSettings run;

void reset_run_settings() { run = RunSettings{}; }

namespace {

uint16_t given(const char* name) { return find_switch(name) != 0 ? 1 : 0; }

// The argument words after the file spec, joined with one blank, cut at
// COMMENT_CHARS characters; the case stays as typed.
void join_comment_words() {
    int length = 0;
    for (int word = 1; word < arg_count && length < COMMENT_CHARS; ++word) {
        if (word > 1) run.comment_text[length++] = ' ';
        for (const char* p = arg_words[word]; *p != '\0' && length < COMMENT_CHARS; ++p)
            run.comment_text[length++] = *p;
    }
    run.comment_text[length] = '\0';
}

}  // namespace

void read_run_settings() {
    run.ascii_screen = given("N");
    run.long_form = given("L");
    run.edit_mode = given("E");
    run.delete_mode = given("D");
    run.pack_mode = given("PACK");
    run.with_subdirs = given("S");
    run.only_commented = given("C");
    run.listing = (!run.edit_mode && !run.delete_mode && !run.pack_mode) ? 1 : 0;
    pause_mode.paging = (given("P") && run.listing) ? 1 : 0;

    // One mode works in each directory.
    if (run.pack_mode) {
        run.edit_mode = 0;
        run.delete_mode = 0;
    }
    if (run.edit_mode) run.delete_mode = 0;

    if (arg_count >= 2) {
        run.edit_mode = 1;
        run.delete_mode = 0;
        run.pack_mode = 0;
        run.listing = 0;
        run.comment_words = 1;
        join_comment_words();
    }
}
