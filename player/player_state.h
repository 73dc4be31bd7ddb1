// The player's state for one run: every part that lives from start-up to the
// end, made together by one constructor as a run begins.  Each part keeps
// its own accessor beside its code (player_options(), show_data() ...); the
// run's flags (RunState) and the break handler's state are not here: they
// are the program's own and stay with the code that owns them.
#pragma once

#include "cell_pool.h"
#include "display.h"
#include "events.h"
#include "handlers.h"
#include "macro_slots.h"
#include "message_box.h"
#include "options.h"
#include "screen.h"
#include "show_data.h"
#include "show_file.h"
#include "slide_navigation.h"
#include "tones.h"

struct PlayerState {
    // Every part as a run finds it: the options' defaults, idle macros, empty
    // stacks, no show, no pool (pool_setup gives it its memory), no file open.
    PlayerState();

    PlayerOptions options{};
    MacroTable macros{};
    EventState events{};
    HandlerStack handlers{};
    DisplayState display{};
    PendingTone tone{};
    MessageState message{};
    ScreenState screen{};
    ShowData show{};
    ReturnStack returns{};
    CellPool pool{};
    ShowFile file{};
};

// The state of the run, made on first use.
PlayerState& player_state();

// Makes the state of a new run, in place of any earlier one.
void begin_player_state();
