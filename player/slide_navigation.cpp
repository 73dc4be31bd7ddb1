/*
 * Carries out the moves that show_handler decides on. A target is first turned into a slide
 * handle; enter_slide then makes that slide current and posts its timer event, which brings
 * control back to the handler. Where no slide results, or the return stack is full or empty when
 * it is needed, end_show stops the show. Slide handles come from the cell links and the
 * slide_table that the loader built.
 */
#include "slide_navigation.h"

#include "platform/machine.h"
#include "display.h"
#include "events.h"
#include "player_run.h"
#include "show_data.h"
#include "show_loader.h"
#include "show_records.h"
#include "player_state.h"

namespace {}  // namespace

ReturnStack& return_stack() { return player_state().returns; }

void return_stack_reset(ReturnStack* stack) { stack->count = 0; }

void enter_slide(CellHandle slide) {
    ShowData& show = show_data();
    CellPool& pool = player_pool();
    // Set first, because unpack_current_slide draws whatever slide is current.
    show.current_slide = slide;
    show.current_number = get_le16(cell_data(&pool, slide) + SLIDE_NUMBER);
    unpack_current_slide(&pool, &show);
    uint16_t flags = get_le16(cell_data(&pool, slide) + SLIDE_FLAGS);
    if (flags & SLIDE_CLEAR_TYPEIN) {
        machine()->key_discard();
        show.typein_length = 0;
    }
    request_redraw();
    // The timer is bits 3 to 12 of the flags: 0x0091 gives 18. Zero is posted too, and
    // show_handler takes 0 to 1023 as the entry timer.
    push_event(EVENT_TIMER, static_cast<int16_t>(slide_timer(flags)));
}

void end_show() {
    RunState& run = run_state();
    run.show_running = false;
    event_state().idle_seconds = 0;
    return_stack_reset(&return_stack());
    run.quit_flag = true;
}

CellHandle slide_after(CellHandle slide) {
    if (slide == 0) return 0;
    return cell_link(&player_pool(), slide);
}

CellHandle slide_at(int position) {
    const ShowData& show = show_data();
    if (position < 0 || static_cast<size_t>(position) >= show.slide_table.size()) return 0;
    return show.slide_table[position];
}

void go_to_target(uint16_t target, CellHandle s0) {
    CellHandle slide = 0;
    switch (target) {
        case 0:
        case 1:
            break;
        case TARGET_NEXT:
            slide = slide_after(s0);
            break;
        case TARGET_PREVIOUS: {
            uint16_t number = show_data().current_number;
            // From slide 5 this takes position 3, the fourth slide; slide 1 has none before it, so
            // the show ends.
            if (number > 1) slide = slide_at(number - 2);
            break;
        }
        case TARGET_NONE:
            // No stored show resolves a reference to 4: it names no slide.
            break;
        default:
            slide = target;  // a reference resolved to the slide's handle when the show was read
            break;
    }
    if (slide == 0) {
        end_show();
        return;
    }
    enter_slide(slide);
}

void call_target(uint16_t target, CellHandle s0) {
    if (return_stack().count >= RETURN_STACK_SIZE) {
        end_show();
        return;
    }
    // Pushed before the move, which changes current_slide. If the target names no slide, end_show
    // empties the stack again.
    return_stack().slides[return_stack().count++] = show_data().current_slide;
    go_to_target(target, s0);
}

void return_from_call() {
    if (return_stack().count == 0) {
        end_show();
        return;
    }
    // Entering the slide anew also unpacks it and posts its timer again.
    enter_slide(return_stack().slides[--return_stack().count]);
}
