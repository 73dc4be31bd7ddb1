/*
 * Keeps a stack of event handlers and offers the current event to them from the top down until one
 * returns true.
 */
#include "handlers.h"

#include "events.h"
#include "message_box.h"
#include "player_state.h"

HandlerStack& handler_stack() { return player_state().handlers; }

void handler_stack_reset(HandlerStack* stack) { stack->top = -1; }

void push_handler(EventHandler handler, uint16_t tag, uint32_t data) {
    if (handler_stack().top + 1 >= HANDLER_STACK_SIZE) fatal_message("handler stack overflow");
    handler_stack().entries[++handler_stack().top] = HandlerEntry{handler, tag, data};
}

void push_fatal_handler(EventHandler handler, uint16_t tag, uint32_t data) {
    // Never calls fatal_message: top may reach HANDLER_STACK_SIZE, one past push_handler's last
    // slot, and from there the top entry is replaced.
    if (handler_stack().top < HANDLER_STACK_SIZE) ++handler_stack().top;
    handler_stack().entries[handler_stack().top] = HandlerEntry{handler, tag, data};
}

void pop_handler() {
    if (handler_stack().top < 0) fatal_message("handler stack underflow");
    --handler_stack().top;
}

void dispatch_event() {
    EventState& e = event_state();
    // A handler may push or pop while it runs: look at the stack afresh.
    for (int i = handler_stack().top; i >= 0; --i) {
        // After pops the index drops to the new top; handlers pushed above it meanwhile do not get
        // this event.
        if (i > handler_stack().top) i = handler_stack().top;
        if (i < 0) break;
        const HandlerEntry entry = handler_stack().entries[i];
        if (entry.handler(entry.tag, entry.data, e.event_type, e.event_value)) return;
    }
}
