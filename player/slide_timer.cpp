#include "slide_timer.h"

#include <initializer_list>

#include "platform/machine.h"
#include "break_handler.h"

void seek_drive_a() {
    Machine* pc = machine();
    for (uint8_t cylinder : {uint8_t{0}, uint8_t{10}})
        if (pc->disk_verify(0, cylinder, 0, 1) != 0) pc->disk_reset(0);
}

bool wait_slide_ticks(uint16_t count) {
    Machine* pc = machine();
    uint32_t last = pc->ticks();
    // Every change of the count is one tick gone by, also when a sleep that
    // woke late finds it moved on by more than one.
    uint32_t done = 0;
    while (done < count) {
        if (break_pending()) return false;
        uint32_t now = pc->ticks();
        if (now != last) {
            done += now - last;
            last = now;
            continue;
        }
        pc->wait_tick();
    }
    return !break_pending();
}
