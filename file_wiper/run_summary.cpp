// The summary block and the confirmation question.
#include "run_summary.h"

#include "wipe_plan.h"
#include "wipe_settings.h"
#include "utillib/console.h"
#include "utillib/keyboard.h"

namespace {

void put_number(uint16_t value) {
    char text[24];
    TextBuilder out(text);
    number_text(out, value, 0);
    put_text(out.text());
}

}  // namespace

void write_summary(const FileWipeSettings& settings) {
    const FileWipeSettings& s = settings;
    int several = pattern_has_wildcards(settings);

    put_text("Action:       ");
    put_text(s.wipe ? "Wipe" : "Delete");
    put_text(" the file");
    if (several) {
        put_text("s");
    }
    if (s.government) {
        put_text(" using government specs.");
    }
    if (s.subdirectories) {
        put_text(", including sub-directories");
    }
    put_line_end();

    put_text(several ? "Filenames:    " : "Filename:     ");
    put_line(s.name_pattern);

    if (!s.wipe) {
        return;
    }
    put_text("Wipe count:   ");
    put_number(static_cast<uint16_t>(s.repeat_count));
    put_line_end();
    if (s.government) {
        put_line_end();
        put_line("Scrubix will write 1's, then write 0's, and finally write the");
        char text[24];
        TextBuilder out(text);
        append_value_text(out, s.wipe_value);
        put_text(out.text());
        put_line(".  Scrubix will then verify the last write operation");
    } else {
        put_text("Wipe value:   ");
        put_number(s.wipe_value);
        put_line_end();
    }
}

void ask_confirmation(FileWipeSettings& settings) {
    int answer = 0;
    while (answer == 0) {
        put_line_end();
        put_text("Do you wish confirmation for each file (Y/N) ? ");
        answer = ask_yes_no();
    }
    put_line_end();
    if (answer == 2) {
        settings.confirm_each = 1;
    }
}
