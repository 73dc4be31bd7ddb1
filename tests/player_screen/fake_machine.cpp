/*
 * Gives screen and speaker tests a machine whose visible effects land in one shared FakePc, which
 * the test reads and changes directly. Calling fake_pc_install resets that state and selects a new
 * wrapper, so it comes before the code under test. Time moves one tick for each wait, and the last
 * status read marks the stores that follow it.
 */
#include "fake_machine.h"

#include <cstring>
#include <memory>

#include "dos/machine_select.h"

namespace {

// The headless machine of a run without scripted keys, with the calls a
// test watches replaced: the rest (keys that never come, video mode 3, the
// BIOS disk, the end) stay the headless machine's own.
class FakeMachine final : public WrappedMachine {
public:
    FakeMachine(Machine* headless, FakePc* pc) : WrappedMachine(headless), pc_(pc) {}

    const char* name() const override { return "fake"; }
    uint32_t ticks() override { return pc_->tick; }
    void wait() override { ++pc_->tick; }
    void wait_tick() override { ++pc_->tick; }
    void set_cursor_shape(uint8_t start, uint8_t end) override {
        pc_->events.push_back("shape " + std::to_string(start) + " " + std::to_string(end));
    }
    void set_cursor(int row, int col) override {
        pc_->events.push_back("cursor " + std::to_string(row) + " " + std::to_string(col));
    }
    void video_store(unsigned offset, const uint8_t* bytes, unsigned count) override {
        // The flags stay false until the status port is read; after that one read marks every
        // store until the next read.
        pc_->stores.push_back(StoreCall{offset, count, pc_->status_read && (pc_->last_status & 1) != 0,
                                        pc_->status_read && (pc_->last_status & 8) != 0});
        // A store that does not fit whole is logged but not copied, such as 2 bytes at 3999.
        // Testing the offset first keeps the unsigned subtraction from wrapping.
        if (offset < 4000 && count <= 4000 - offset) std::memcpy(pc_->screen + offset, bytes, count);
    }
    void video_load(unsigned offset, uint8_t* bytes, unsigned count) override {
        for (unsigned i = 0; i < count; ++i) bytes[i] = offset + i < 4000 ? pc_->screen[offset + i] : 0;
    }
    void video_flush() override { ++pc_->flushes; }
    uint8_t status_port() override {
        pc_->status_read = true;
        pc_->last_status = status_port_read(&pc_->status);
        return pc_->last_status;
    }
    void speaker_divisor(uint16_t divisor) override { pc_->events.push_back("divisor " + std::to_string(divisor)); }
    void speaker(bool on) override { pc_->events.push_back((on ? "on " : "off ") + std::to_string(pc_->tick)); }

private:
    FakePc* pc_;
};

FakePc pc;
std::unique_ptr<FakeMachine> fake;

}  // namespace

FakePc& fake_pc_install() {
    pc = FakePc{};
    std::memset(pc.screen, 0, sizeof pc.screen);
    fake = std::make_unique<FakeMachine>(virtual_machine(ProgramKind::Player), &pc);
    // Must follow the assignment above, which destroys the wrapper of an earlier install.
    machine_select(fake.get());
    return pc;
}
