// The state of one NQ run: the settings read from the command line, the
// comment table of the directory being worked on, the editor's screen and
// edit field, and whether the listing's heading of the current directory
// is out.  The program's entry makes the one NqRun of the process, which
// the frame hands to the main routine and to the stop routine; every part
// of the run is given it, or the piece it works on, by reference.
#pragma once

#include "comment_editor.h"
#include "comment_file.h"
#include "directory_work.h"
#include "run_settings.h"
#include "screen.h"

struct NqRun {
    RunSettings settings{};
    CommentTable comments{};
    ScreenState screen{};
    EditorState editor{};
    bool heading_written = false;  // the heading of the directory being listed is out

    // The state at start-up; the walk's nesting limit follows from the
    // length of the command tail.
    explicit NqRun(int command_tail_length) {
        settings.depth_limit = static_cast<int16_t>(nesting_limit(command_tail_length));
    }
};
