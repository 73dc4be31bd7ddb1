// Slide navigation on timers and events.
//
// This handler moves through a show in order: each slide's entry timer runs
// (with the drive-A seek when the slide asks for it), a slide without an
// action list of its own then moves to the next one, and an event that no
// list claims moves to the next slide too; the last slide passed, or
// Ctrl-Break, ends the show.  Action lists (the slide's own and the
// show-wide one) are not consulted yet: they claim no event.
#include "player/show_handler.h"

#include "platform/machine.h"
#include "player/break_handler.h"
#include "player/cell_pool.h"
#include "player/display.h"
#include "player/events.h"
#include "player/player_run.h"
#include "player/show_data.h"
#include "player/show_loader.h"
#include "player/show_records.h"
#include "player/tones.h"

namespace {

uint16_t slide_flags(CellHandle slide) { return get_word(cell_data(&player_pool(), slide) + SLIDE_FLAGS); }

void seek_drive_a() {
    Machine* pc = machine();
    for (uint8_t cylinder : {uint8_t{0}, uint8_t{10}})
        if (pc->disk_verify(0, cylinder, 0, 1) != 0) pc->disk_reset(0);
}

// Waits for `count` tick changes; false when Ctrl-Break came first.
bool wait_ticks(uint16_t count) {
    Machine* pc = machine();
    uint32_t last = pc->ticks();
    for (uint16_t done = 0; done < count;) {
        if (break_pending()) return false;
        uint32_t now = pc->ticks();
        if (now != last) {
            last = now;
            ++done;
            continue;
        }
        pc->wait_tick();
    }
    return true;
}

void go_to_next(CellHandle from) {
    CellHandle next = cell_link(&player_pool(), from);
    if (from == 0 || next == 0) {
        end_show();
        return;
    }
    enter_slide(next);
}

}  // namespace

void enter_slide(uint16_t slide) {
    ShowData& show = show_data();
    CellPool& pool = player_pool();
    show.current_slide = slide;
    show.current_number = get_word(cell_data(&pool, slide) + SLIDE_NUMBER);
    unpack_current_slide(&pool, &show);
    uint16_t flags = slide_flags(slide);
    if (flags & SLIDE_CLEAR_TYPEIN) {
        machine()->key_discard();
        show.typein_length = 0;
    }
    request_redraw();
    push_event(EVENT_TIMER, static_cast<int16_t>(slide_timer(flags)));
}

void end_show() {
    RunState& run = run_state();
    run.show_running = false;
    event_state().idle_seconds = 0;
    run.quit_flag = true;
}

int show_handler(uint16_t, uint32_t, uint16_t event_type, int16_t event_value) {
    if (break_pending()) return 1;
    CellHandle s0 = show_data().current_slide;
    bool slide_timer_event = event_type == EVENT_TIMER && event_value >= 0 && event_value <= 1023;
    if (slide_timer_event) {
        if (slide_flags(s0) & SLIDE_SEEK_DRIVE_A) seek_drive_a();
        if (!wait_ticks(static_cast<uint16_t>(event_value))) return 1;
    }
    if (event_type == EVENT_BREAK) {
        request_tone(TONE_ERROR);
        end_show();
        return 1;
    }
    // A slide without its own list moves on; so does any event but its own
    // timer that nothing claims.
    if (!(slide_flags(s0) & SLIDE_HAS_ACTIONS) || !slide_timer_event) go_to_next(s0);
    return 1;
}
