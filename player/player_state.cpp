// The player's state for one run.
#include "player_state.h"

#include <memory>

namespace {

// The one state of the process: a player runs once per process, and a test
// that drives the parts alone gets one made on first use.
std::unique_ptr<PlayerState> g_state;

}  // namespace

PlayerState::PlayerState() {
    options_reset(&options);
    macro_table_reset(&macros);
    event_state_reset(&events);
    handler_stack_reset(&handlers);
    display_state_reset(&display);
    tone_state_reset(&tone);
    message_state_reset(&message);
    screen_state_reset(&screen);
    show_data_reset(&show);
    return_stack_reset(&returns);
}

PlayerState& player_state() {
    if (!g_state) g_state = std::make_unique<PlayerState>();
    return *g_state;
}

void begin_player_state() { g_state = std::make_unique<PlayerState>(); }
