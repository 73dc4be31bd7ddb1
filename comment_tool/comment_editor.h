// The full-screen comment editor (/E without comment words): a panel at
// the bottom of the text on the screen that offers each selected entry in
// turn with its comment in an edit field.
#pragma once

#include "field_edit.h"
#include "run_settings.h"
#include "utillib/paths.h"

struct NqRun;

// The editor's part of a run: whether the panel is drawn yet, the edit
// field, the text being edited and the text as it was shown.
struct EditorState {
    bool box_drawn = false;
    FieldEdit field{};
    char text[COMMENT_CHARS + 1]{};
    char shown_copy[COMMENT_CHARS + 1]{};
};

// Offers one entry of the directory `dir` (its comment file open and
// loaded in nq.comments): draws the panel on the first call of the run,
// shows the directory, the name and the comment, and reads keys until
// Enter (the comment is stored when it was changed) or Esc, Ctrl-C or F10
// (the run ends with its summary).
void edit_entry_comment(NqRun& nq, const char* dir, const char* shown_name, const FindData& entry);
