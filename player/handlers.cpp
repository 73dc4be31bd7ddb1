/*
 * Keeps a stack of event handlers and offers the current event from the top down until one returns
 * nonzero; an event that none takes is dropped.
 */
#include "handlers.h"

#include "events.h"
#include "message_box.h"

namespace {
HandlerStack g_handlers;
}

HandlerStack& handler_stack() { return g_handlers; }

void handler_stack_reset(HandlerStack* stack) { stack->top = -1; }

void push_handler(EventHandler handler, uint16_t tag, uint32_t data) {
    if (g_handlers.top + 1 >= HANDLER_STACK_SIZE) fatal_message("handler stack overflow");
    g_handlers.entries[++g_handlers.top] = HandlerEntry{handler, tag, data};
}

void push_fatal_handler(EventHandler handler, uint16_t tag, uint32_t data) {
    // With ten in use, top goes from 9 to 10, the spare slot. A further fatal push replaces the
    // entry there.
    if (g_handlers.top < HANDLER_STACK_SIZE) ++g_handlers.top;
    g_handlers.entries[g_handlers.top] = HandlerEntry{handler, tag, data};
}

void pop_handler() {
    if (g_handlers.top < 0) fatal_message("handler stack underflow");
    --g_handlers.top;
}

void dispatch_event() {
    EventState& e = event_state();
    // A handler may push or pop while it runs: look at the stack afresh.
    for (int i = g_handlers.top; i >= 0; --i) {
        // If the handler at 5 leaves top at 1, i would be 4, a slot no longer in use, so it is cut
        // to 1.
        if (i > g_handlers.top) i = g_handlers.top;
        if (i < 0) break;
        const HandlerEntry entry = g_handlers.entries[i];
        if (entry.handler(entry.tag, entry.data, e.event_type, e.event_value)) return;
    }
}
