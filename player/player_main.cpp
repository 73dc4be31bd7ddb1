/*
 * Takes the player from its command line to its exit. player_main makes fresh state, reads the
 * options, prepares pool and screen, loads a show and enters run_main_loop, which alternates
 * drawing and event handling until the shared g_run tells it to stop. Later steps lean on earlier
 * ones: the options limit the pool, and the pool holds the slides. Once the break handler is
 * installed, restore_and_exit is the way out that takes it down again.
 */
#include "player_run.h"

#include <cstring>

#include "platform/dos.h"
#include "platform/machine.h"
#include "break_handler.h"
#include "display.h"
#include "events.h"
#include "handlers.h"
#include "host_habits.h"
#include "macro_file.h"
#include "macro_slots.h"
#include "message_box.h"
#include "options.h"
#include "player_state.h"
#include "screen.h"
#include "show_data.h"
#include "show_handler.h"
#include "show_loader.h"
#include "show_open.h"
#include "show_records.h"
#include "tones.h"

namespace {

RunState g_run;

constexpr int START_PAUSE_TICKS = 18;

const char BANNER[] = "MORVIX presentation player, Quennet suite.  Copyright (C) the Quennet project.\r\n"
                      "Player code Copyright (C) the Quennet project.  All rights reserved.\r\n";

// Up to one second, ended early by a key (which is dropped).
void start_up_pause() {
    Machine* pc = machine();
    uint32_t last = pc->ticks();
    // Counts changes of the tick value, not ticks: a jump from 100 to 103 between two looks adds
    // one.
    for (int changes = 0; changes < START_PAUSE_TICKS;) {
        if (break_pending()) restore_and_exit(0);
        BiosKey key;
        if (pc->key_take(&key)) return;
        uint32_t now = pc->ticks();
        if (now != last) {
            last = now;
            ++changes;
            continue;
        }
        pc->wait();
    }
}

void load_the_show(PlayerOptions* options) {
    if (options->show_name[0] != 0) {
        // The failing cases have no break and depend on fatal_message not returning; if it did,
        // not_opened would run on into the next case's message.
        switch (load_named_show(options->show_name)) {
            case ShowOpen::not_opened:
                note_show_not_found(options->show_name);
                fatal_message("-- FILE NOT FOUND --");
            case ShowOpen::not_loaded:
                fatal_message("-- ERROR READING .PVX FILE --");
            case ShowOpen::has_extension:
                fatal_message("-- DON'T PUT EXTENSION ON FILENAME --");
            case ShowOpen::loaded:
                return;
        }
    }
    if (load_default_show() != ShowOpen::loaded) fatal_message("-- PLEASE PROVIDE A FILE NAME TO RUN --");
}

}  // namespace

RunState& run_state() { return g_run; }

void write_stdout(const char* text) {
    uint16_t done = 0;
    // A closed standard output has nowhere to be told.
    (void)dos_write(1, text, static_cast<uint16_t>(std::strlen(text)), &done);
}

[[noreturn]] void restore_and_exit(uint8_t code) {
    // Resetting the mode clears the screen, so it precedes the notes; anything they put there
    // would otherwise be wiped.
    reset_video_mode();
    write_host_notes();
    remove_break_handler();
    dos_exit(code);
}

[[noreturn]] void run_main_loop() {
    for (;;) {
        // Drawing comes before the quit test, so what the last dispatched event changed is still
        // refreshed once before the end.
        refresh_display();
        if (g_run.quit_flag) break;
        get_event();
        dispatch_event();
    }
    restore_and_exit(g_run.exit_code);
}

int player_main(int argc, char** argv) {
    g_run = RunState{false, false, 0};
    // Replaces the whole PlayerState object, so it must run before the references to options, pool
    // and show are taken below; earlier ones would dangle.
    begin_player_state();
    break_state_reset();
    PlayerOptions& options = player_options();

    OptionsResult parsed = parse_command_line(argc, argv, &options);
    // Neither break handler nor screen needs undoing yet, hence the plain dos_exit; the exit code
    // is 0 whatever the parse error.
    if (parsed != OptionsResult::Ok) {
        write_stdout(options_error_text(parsed));
        dos_exit(0);
    }

    CellPool& pool = player_pool();
    pool_setup(&pool, options.pool_limit_kb);
    ShowData& show = show_data();
    if (!create_initial_slide_list(&pool, &show)) fatal_message("CAN'T CREATE FIRST SLIDE -- NO MEMORY!");

    check_screen(options.screen_letter);
    install_break_handler();
    write_stdout(BANNER);
    start_up_pause();

    show.typein_length = 0;
    std::memset(show.typein_text, ' ', TYPEIN_CHARS);
    show.typein_text[TYPEIN_CHARS] = 0;
    set_display_defaults();
    if (!create_initial_attributes(&pool, &show)) fatal_message("CAN'T ALLOCATE INITIAL ATTRIBUTES -- NO MEMORY!");

    load_the_show(&options);
    // The show handler goes first, so that a notice about the macro file sits
    // above it and takes the Space that dismisses it.
    push_handler(show_handler, 0, 0);
    if (options.macros_wanted) load_macro_file();

    g_run.show_running = true;
    event_state().idle_seconds = show.idle_seconds;
    uint16_t flags = get_le16(cell_data(&pool, show.current_slide) + SLIDE_FLAGS);
    // Only the length is zeroed; the characters in typein_text stay.
    if (flags & SLIDE_CLEAR_TYPEIN) show.typein_length = 0;
    request_redraw();
    push_event(EVENT_TIMER, static_cast<int16_t>(slide_timer(flags)));
    run_main_loop();
}
