#include "fake_machine.h"

#include <cstring>

#include "dos/machine_select.h"

namespace {

FakePc pc;

int key_peek(BiosKey*) { return 0; }
int key_take(BiosKey*) { return 0; }
void nothing() {}
int no_break() { return 0; }
uint32_t ticks() { return pc.tick; }
void wait() { ++pc.tick; }
int video_mode() { return 3; }
void set_video_mode(int) {}
void set_cursor_shape(uint8_t start, uint8_t end) {
    pc.events.push_back("shape " + std::to_string(start) + " " + std::to_string(end));
}
void set_cursor(int row, int col) { pc.events.push_back("cursor " + std::to_string(row) + " " + std::to_string(col)); }
void get_cursor(int* row, int* col) { *row = *col = 0; }
void video_store(unsigned offset, const uint8_t* bytes, unsigned count) {
    pc.stores.push_back(StoreCall{offset, count, pc.status_read && (pc.last_status & 1) != 0,
                                  pc.status_read && (pc.last_status & 8) != 0});
    if (offset < 4000 && count <= 4000 - offset) std::memcpy(pc.screen + offset, bytes, count);
}
void video_load(unsigned offset, uint8_t* bytes, unsigned count) {
    for (unsigned i = 0; i < count; ++i) bytes[i] = offset + i < 4000 ? pc.screen[offset + i] : 0;
}
void write_char_attr(uint8_t, uint8_t, unsigned) {}
void video_flush() { ++pc.flushes; }
uint8_t status_port() {
    pc.status_read = true;
    pc.last_status = status_port_read(&pc.status);
    return pc.last_status;
}
void speaker_divisor(uint16_t divisor) { pc.events.push_back("divisor " + std::to_string(divisor)); }
void speaker(bool on) { pc.events.push_back((on ? "on " : "off ") + std::to_string(pc.tick)); }
int disk_verify(uint8_t, uint8_t, uint8_t, uint8_t) { return 0; }
void disk_reset(uint8_t) {}
void shutdown(int) {}

Machine fake = {
    .name = "fake",
    .key_peek = key_peek,
    .key_take = key_take,
    .key_wait = nothing,
    .key_discard = nothing,
    .break_take = no_break,
    .ticks = ticks,
    .wait = wait,
    .wait_tick = wait,
    .video_mode = video_mode,
    .set_video_mode = set_video_mode,
    .set_cursor_shape = set_cursor_shape,
    .set_cursor = set_cursor,
    .get_cursor = get_cursor,
    .video_store = video_store,
    .video_load = video_load,
    .write_char_attr = write_char_attr,
    .video_flush = video_flush,
    .status_port = status_port,
    .speaker_divisor = speaker_divisor,
    .speaker = speaker,
    .disk_verify = disk_verify,
    .disk_reset = disk_reset,
    .shutdown = shutdown,
};

}  // namespace

FakePc& fake_pc_install() {
    pc = FakePc{};
    std::memset(pc.screen, 0, sizeof pc.screen);
    machine_select(&fake);
    return pc;
}
