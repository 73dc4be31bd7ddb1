/*
 * Turns tone codes into speaker divisors and sounds them, timed by changes of the tick count. A
 * request only fills the one record in the player state and asks for a redraw; play_pending_tone
 * later takes it and blocks until the sound ends. beep_now goes straight to play_tone and leaves
 * that record alone.
 */
#include "tones.h"

#include "platform/machine.h"
#include "break_handler.h"
#include "display.h"
#include "player_state.h"

namespace {

const uint16_t NOTE_BASE[12] = {65023, 61346, 57921, 54658, 51608, 48701, 45962, 43388, 40946, 38652, 36489, 34435};

// A tone plays to its end whatever comes: a Ctrl-Break that arrives
// meanwhile only raises break_flag, for the main flow to find afterwards.
void wait_tick_change() {
    Machine* pc = machine();
    uint32_t start = pc->ticks();
    while (pc->ticks() == start) {
        break_pending();
        pc->wait_tick();
    }
}

}  // namespace

PendingTone& pending_tone() { return player_state().tone; }

void tone_state_reset(PendingTone* tone) { *tone = PendingTone{false, 0, 0}; }

uint16_t note_divisor(uint8_t note) {
    unsigned octave = note / 12u;
    // Note 57 is octave 4, step 9: 38652 >> 4 = 2415. Notes from 192 up give 0.
    return octave >= 16 ? 0 : static_cast<uint16_t>(NOTE_BASE[note % 12] >> octave);
}

void request_tone(uint16_t code) {
    switch (code) {
        case TONE_ERROR:
            pending_tone() = PendingTone{true, 1280, 1};
            break;
        case TONE_LOW:
            pending_tone() = PendingTone{true, 0x3000, 1};
            break;
        case TONE_FATAL:
            pending_tone() = PendingTone{true, 4096, 2};
            break;
        default:
            // Code 0239h is note 57 for 2 ticks; codes 3 to 255 carry duration 0, which play_tone
            // raises to 1.
            pending_tone() = PendingTone{true, note_divisor(code & 0xFF), static_cast<uint16_t>(code >> 8)};
            break;
    }
    request_redraw();
}

bool tone_pending() { return pending_tone().pending; }

void play_pending_tone() {
    PendingTone tone = pending_tone();
    pending_tone().pending = false;
    play_tone(tone.divisor, tone.duration);
}

void play_tone(uint16_t divisor, uint16_t duration) {
    if (duration == 0) duration = 1;  // a tone lasts at least one tick
    Machine* pc = machine();
    pc->speaker_divisor(divisor);
    // Waits for a tick boundary first; otherwise a one-tick tone could be cut to a fraction of a
    // tick.
    wait_tick_change();
    pc->speaker(true);
    for (uint16_t i = 0; i < duration; ++i) wait_tick_change();
    pc->speaker(false);
}

void beep_now() { play_tone(1280, 1); }
