// The show: the handler at the bottom of the handler stack, which moves
// through the slides on their timers and on events.
#pragma once

#include <cstdint>

int show_handler(uint16_t tag, uint32_t data, uint16_t event_type, int16_t event_value);
// Makes the slide current, draws it and posts its entry timer.
void enter_slide(uint16_t slide);
// Ends the show: the main loop stops after one more refresh.
void end_show();
