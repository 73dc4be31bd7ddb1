// The full-screen comment editor (/E without comment words): a panel at
// the bottom of the text on the screen that offers each selected entry in
// turn with its comment in an edit field.
#pragma once

#include "utillib/paths.h"

// Sets the editor up fresh: no panel drawn yet.
void reset_comment_editor();

// Offers one entry of the directory `dir` (its comment file open and
// loaded): draws the panel on the first call of the run, shows the
// directory, the name and the comment, and reads keys until Enter (the
// comment is stored when it was changed) or Esc, Ctrl-C or F10 (the run
// ends with its summary).
void edit_entry_comment(const char* dir, const char* shown_name, const FindData& entry);
