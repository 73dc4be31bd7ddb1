// Reading the switches and the comment words of the command line.
#include "run_settings.h"

#include <cstring>

#include "utillib/cmdline.h"
#include "utillib/keyboard.h"

namespace {

uint16_t given(const char* name) { return find_switch(name) != 0 ? 1 : 0; }

// The argument words after the file spec, joined with one blank, cut at
// COMMENT_CHARS characters; the case stays as typed.
void join_comment_words(RunSettings& settings) {
    int length = 0;
    for (int word = 1; word < arg_count && length < COMMENT_CHARS; ++word) {
        if (word > 1) settings.comment_text[length++] = ' ';
        for (const char* p = arg_words[word]; *p != '\0' && length < COMMENT_CHARS; ++p)
            settings.comment_text[length++] = *p;
    }
    settings.comment_text[length] = '\0';
}

}  // namespace

void read_run_settings(RunSettings& settings) {
    settings.ascii_screen = given("N");
    settings.long_form = given("L");
    settings.edit_mode = given("E");
    settings.delete_mode = given("D");
    settings.pack_mode = given("PACK");
    settings.with_subdirs = given("S");
    settings.only_commented = given("C");
    settings.listing = (!settings.edit_mode && !settings.delete_mode && !settings.pack_mode) ? 1 : 0;
    pause_mode.paging = (given("P") && settings.listing) ? 1 : 0;

    // One mode works in each directory.
    if (settings.pack_mode) {
        settings.edit_mode = 0;
        settings.delete_mode = 0;
    }
    if (settings.edit_mode) settings.delete_mode = 0;

    if (arg_count >= 2) {
        settings.edit_mode = 1;
        settings.delete_mode = 0;
        settings.pack_mode = 0;
        settings.listing = 0;
        settings.comment_words = 1;
        join_comment_words(settings);
    }
}
