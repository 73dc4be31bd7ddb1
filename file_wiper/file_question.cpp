// The question about one file, and the read-only refusal.
#include "file_question.h"

#include "file_line.h"
#include "wipe_settings.h"
#include "utillib/console.h"
#include "utillib/frame.h"
#include "utillib/keyboard.h"

namespace {

// The question's columns, blanked out once it is answered.
constexpr int READ_ONLY_QUESTION_WIDTH = 56;
// The fixed text around the verb, 17 characters before it and 19 after; question_width adds 4 for
// "Wipe" or 6 for "Delete", giving 40 or 42.
constexpr int WIPE_QUESTION_WIDTH = 36;

void put_question(const FileWipeSettings& settings, uint8_t read_only) {
    if (read_only) {
        put_text("Read-only file; ");
        put_text("remove read-only restriction (Y/N) ? ");
        return;
    }
    put_text("- Do you wish to ");
    put_text(settings.wipe ? "Wipe" : "Delete");
    put_text(" this file (Y/N) ? ");
}

int question_width(const FileWipeSettings& settings, uint8_t read_only) {
    if (read_only) {
        return READ_ONLY_QUESTION_WIDTH;
    }
    return WIPE_QUESTION_WIDTH + (settings.wipe ? 4 : 6);
}

// Asks until Y or N; gives 1 for N.
int ask_about_file(const FileWipeSettings& settings, uint8_t read_only) {
    for (;;) {
        show_file_line(settings);
        // In a log the question is held back and written only after a key that is neither Y nor N.
        if (!settings.log) {
            put_question(settings, read_only);
        }
        // Drops keys typed ahead, so that they cannot answer for this file.
        flush_keyboard();
        Key key = read_key();
        if (!key.extended && key.code == KEY_CTRL_C) {
            stop_program();
        }
        char answer = static_cast<char>(key.code);
        upper_char(&answer);
        // An extended key carries a scan code, not a character, so one that happens to equal Y or
        // N must not count.
        if (!key.extended && (answer == 'Y' || answer == 'N')) {
            return answer == 'N' ? 1 : 0;
        }
        if (settings.log) {
            put_question(settings, read_only);
        }
        if (!key.extended && key.code != KEY_ENTER) {
            put_char(answer);
        }
        // The next turn writes the name and question again on a fresh line.
        put_line_end();
    }
}

}  // namespace

int settle_file_question(const FileWipeSettings& settings, uint8_t read_only) {
    if (!settings.confirm_each) {
        show_file_line(settings);
        if (!read_only) {
            return 0;
        }
        put_text("Read-only file; ");
        put_line("wiping not allowed.");
        put_blanks(20);
        put_text("Use /P option or XJ program.");
        return 1;
    }

    int skip = ask_about_file(settings, read_only);
    if (!settings.log) {
        show_file_line(settings);
        // Blanks cover the question from just after the name, 41 of them for "Wipe"; the second
        // head then brings the cursor back there for the results.
        put_blanks(question_width(settings, read_only) + 1);
        show_file_line(settings);
    }
    if (skip) {
        put_text(" Skipped...");
    }
    return skip;
}
