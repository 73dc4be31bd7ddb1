// What the run tells before it touches a file: the summary block, and the
// question whether each file is to be confirmed.
#pragma once

#include "wipe_settings.h"

// The summary of the settings: the action, the file name or pattern, and in
// wipe mode the wipe count and the value (or the government sequence).
void write_summary(const FileWipeSettings& settings);

// "Do you wish confirmation for each file (Y/N) ? ", asked until Y or N;
// Y sets confirm_each.  Control-C or an extended key ends the program.
void ask_confirmation(FileWipeSettings& settings);
