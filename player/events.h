// Events: everything the player reacts to, as (type, value) pairs.  Posted
// events come first, then macro steps, keys, the idle timer and Ctrl-Break.
#pragma once

#include <cstdint>

#include "platform/machine.h"

enum : uint16_t {
    EVENT_CHARACTER = 0,
    EVENT_CONTROL = 1,
    EVENT_FUNCTION = 2,
    EVENT_TIMER = 3,
    EVENT_BREAK = 5,
};
constexpr int16_t IDLE_TIMEOUT = -1;
constexpr int EVENT_STACK_SIZE = 32;
constexpr int TICKS_PER_SECOND = 18;

struct Event {
    uint16_t type;
    int16_t value;
};

struct EventState {
    Event stack[EVENT_STACK_SIZE];
    int top;              // -1 when empty
    uint16_t event_type;  // the current event
    int16_t event_value;
    uint16_t idle_seconds;  // 0: no idle event
};

EventState& event_state();
void event_state_reset(EventState* events);

// The current event, as every handler reads it.
inline uint16_t current_event_type() { return event_state().event_type; }
inline int16_t current_event_value() { return event_state().event_value; }

// Posts an event, delivered before any key (the most recent first).  A full
// stack is fatal.
void push_event(uint16_t type, int16_t value);
bool event_stack_empty();

// The event a BIOS key (scan code high, character low) gives.
Event classify_key(BiosKey key);

// Fills the current event: waits (asleep) for a key, a macro step, the idle
// timer or Ctrl-Break when nothing is posted.
void get_event();
