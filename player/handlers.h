// The handler stack: each event goes to the topmost handler that takes it.
#pragma once

#include <cstdint>

// Returns true when it has consumed the event.
using EventHandler = bool (*)(uint16_t tag, uint32_t data, uint16_t event_type, int16_t event_value);

constexpr int HANDLER_STACK_SIZE = 10;

struct HandlerEntry {
    EventHandler handler;
    uint16_t tag;
    uint32_t data;
};

struct HandlerStack {
    // One slot more than the ordinary ten: the fatal message's own.
    HandlerEntry entries[HANDLER_STACK_SIZE + 1];
    int top;  // -1 when empty
};

HandlerStack& handler_stack();
void handler_stack_reset(HandlerStack* stack);

// A full stack is fatal ("handler stack overflow").
void push_handler(EventHandler handler, uint16_t tag, uint32_t data);
// The fatal message's push, which succeeds even when the ten are in use.
void push_fatal_handler(EventHandler handler, uint16_t tag, uint32_t data);
// Popping an empty stack is fatal ("handler stack underflow").
void pop_handler();
// Offers the current event to the handlers from the top down.
void dispatch_event();
