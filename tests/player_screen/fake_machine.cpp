/*
 * Replaces chosen members of the headless machine with functions that keep screen bytes, ticks and
 * events in one static record. Installing clears that record, copies the machine, overrides the
 * members and selects the copy; tests then inspect the record through the returned reference. A
 * later install resets the same record, so earlier references see the new state.
 */
#include "fake_machine.h"

#include <cstring>

#include "dos/machine_select.h"

namespace {

FakePc pc;
Machine fake;

uint32_t ticks() { return pc.tick; }
void wait() { ++pc.tick; }
void set_cursor_shape(uint8_t start, uint8_t end) {
    pc.events.push_back("shape " + std::to_string(start) + " " + std::to_string(end));
}
void set_cursor(int row, int col) { pc.events.push_back("cursor " + std::to_string(row) + " " + std::to_string(col)); }
void video_store(unsigned offset, const uint8_t* bytes, unsigned count) {
    // Both flags come from the last status read, not from the moment of the store; before any read
    // they are false.
    pc.stores.push_back(StoreCall{offset, count, pc.status_read && (pc.last_status & 1) != 0,
                                  pc.status_read && (pc.last_status & 8) != 0});
    // Subtracting after the offset check cannot wrap, as offset + count could. A store that does
    // not fit is still logged but changes no screen byte.
    if (offset < 4000 && count <= 4000 - offset) std::memcpy(pc.screen + offset, bytes, count);
}
void video_load(unsigned offset, uint8_t* bytes, unsigned count) {
    for (unsigned i = 0; i < count; ++i) bytes[i] = offset + i < 4000 ? pc.screen[offset + i] : 0;
}
void video_flush() { ++pc.flushes; }
uint8_t status_port() {
    pc.status_read = true;
    pc.last_status = status_port_read(&pc.status);
    return pc.last_status;
}
void speaker_divisor(uint16_t divisor) { pc.events.push_back("divisor " + std::to_string(divisor)); }
void speaker(bool on) { pc.events.push_back((on ? "on " : "off ") + std::to_string(pc.tick)); }

}  // namespace

// The headless machine of a run without scripted keys, with the members a
// test watches replaced: the rest (keys that never come, video mode 3, the
// BIOS disk, the end) stay the headless machine's own.
FakePc& fake_pc_install() {
    pc = FakePc{};
    std::memset(pc.screen, 0, sizeof pc.screen);
    fake = *virtual_machine(ProgramKind::Player);
    fake.name = "fake";
    fake.ticks = ticks;
    fake.wait = wait;
    // Both waits advance exactly one tick.
    fake.wait_tick = wait;
    fake.set_cursor_shape = set_cursor_shape;
    fake.set_cursor = set_cursor;
    fake.video_store = video_store;
    fake.video_load = video_load;
    fake.video_flush = video_flush;
    fake.status_port = status_port;
    fake.speaker_divisor = speaker_divisor;
    fake.speaker = speaker;
    // The static copy outlives the call, so the selected pointer stays valid.
    machine_select(&fake);
    return pc;
}
