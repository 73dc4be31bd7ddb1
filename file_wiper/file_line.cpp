// The line of the file being handled.
#include "file_line.h"

#include <cstring>

#include "wipe_settings.h"
#include "utillib/console.h"
#include "utillib/frame.h"

namespace {

constexpr int NAME_COLUMNS = 13;

}  // namespace

void put_blanks(int count) {
    for (int i = 0; i < count; ++i) {
        put_char(' ');
    }
}

void show_file_line(const FileWipeSettings& settings) {
    // The return goes back to column 0 without starting a new line, so a second call for the same
    // file writes over the first; a log cannot be overwritten and gets none.
    if (!settings.log) {
        put_char('\r');
    }
    put_blanks(4);
    char lower[sizeof settings.current_name];
    lower_copy(settings.current_name, lower);
    put_text(lower);
    int pad = NAME_COLUMNS - static_cast<int>(std::strlen(lower));
    // "a.txt" has 5 characters and gets 8 blanks.
    put_blanks(pad < 1 ? 1 : pad);
}

void report_file_error(const char* operation) {
    exit_code = 1;
    put_error_operation(operation);
    put_text("file");
}
