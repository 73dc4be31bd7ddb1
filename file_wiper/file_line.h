// The line of the file being handled: its head, and the error texts that
// the engine writes on it.
#pragma once

#include "wipe_settings.h"

// The head of the current file's line: a carriage return (not with /LOG),
// 4 blanks, the name in lower case and blanks up to 13 columns for it (at
// least 1).
void show_file_line(const FileWipeSettings& settings);

// Sets exit_code to 1 and writes "Error ", the operation word ("opening ",
// "closing ", "reading ", "writing ", "deleting " or "verifying ") and
// "file", with no line end.
void report_file_error(const char* operation);

// `count` blanks.
void put_blanks(int count);
