#include "output_frame.h"

#include "platform/machine.h"

namespace {

constexpr uint8_t STATUS_INACTIVE = 0x01;  // either retrace
constexpr uint8_t STATUS_VERTICAL = 0x08;
// Words stored at once while the beam is in vertical retrace.
constexpr int BURST_WORDS = 288;

void store_words(Machine* pc, const ScreenBuffer& frame, int first, int count) {
    pc->video_store(static_cast<unsigned>(2 * first), frame.bytes + 2 * first, static_cast<unsigned>(2 * count));
}

// One word per horizontal retrace: wait while the display is inactive,
// then until it is inactive again (interrupts would be off for that).
void output_each(Machine* pc, const ScreenBuffer& frame) {
    for (int i = 0; i < SCREEN_CELLS; ++i) {
        while (pc->status_port() & STATUS_INACTIVE) {}
        while (!(pc->status_port() & STATUS_INACTIVE)) {}
        store_words(pc, frame, i, 1);
    }
}

// One word per horizontal retrace, and a burst of 288 more whenever a
// vertical retrace is met while waiting.
void output_burst(Machine* pc, const ScreenBuffer& frame) {
    int i = 0;
    while (i < SCREEN_CELLS) {
        bool vertical = false;
        for (;;) {
            uint8_t status = pc->status_port();
            if (status & STATUS_VERTICAL) {
                vertical = true;
                break;
            }
            if (!(status & STATUS_INACTIVE)) break;  // the current retrace is over
        }
        if (vertical) {
            int left = SCREEN_CELLS - i - 1;
            int count = 1 + (left < BURST_WORDS ? left : BURST_WORDS);
            store_words(pc, frame, i, count);
            i += count;
            // Interrupts are allowed for a moment, then the rest of the
            // vertical retrace goes by.
            while (pc->status_port() & STATUS_VERTICAL) {}
            continue;
        }
        while (!(pc->status_port() & STATUS_INACTIVE)) {}
        store_words(pc, frame, i, 1);
        ++i;
    }
}

}  // namespace

void output_frame(ScreenState* s, const PlayerOptions* options) {
    if (options->xlate_on)
        for (int i = 1; i < SCREEN_BYTES; i += 2) s->frame.bytes[i] = options->xlate_table[s->frame.bytes[i]];
    Machine* pc = machine();
    switch (s->method) {
        case RETRACE_EACH:
            output_each(pc, s->frame);
            break;
        case RETRACE_BURST:
            output_burst(pc, s->frame);
            break;
        case DIRECT_MONO:
        case DIRECT_COLOUR:
        default:
            store_words(pc, s->frame, 0, SCREEN_CELLS);
            break;
    }
    pc->video_flush();
}
