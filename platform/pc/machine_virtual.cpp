// The headless machine (PC_SCREEN=virtual): a PC with no terminal and no
// real time, for exact and fast scripted runs.
//
//   PC_MODE        the video mode it reports: 3 (default), 7 or any number
//   PC_KEYS        a file of keys, one a line: "TICK KEY" (# starts a comment)
//   PC_LOG         a file that receives the record of the run
//   PC_IDLE_LIMIT  ticks it runs on after the last scripted key (or after the
//                  start, with none) before it stops the program (20,000)
//
// The tick count starts at 0 and moves only when the program waits: wait()
// advances one tick when no key is due, wait_tick() always one, key_wait()
// to the tick of the next scripted key.  Reading the count never moves it.
//
// The record (pc/screen_record.h) goes to PC_LOG; the end of a program the
// machine stopped is "X TICK idle".  The status port (3DAh) follows the
// simulated display of status_port.h, as on the terminal.
//
// A frame is recorded when the program makes what it stored visible
// (video_flush) after storing anything, and when it is about to wait for a
// key (wait, key_wait) and the screen differs from the last frame recorded.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "pc/key_script.h"
#include "pc/screen_memory.h"
#include "pc/screen_record.h"
#include "pc/status_port.h"
#include "platform/dos.h"
#include "platform/machine.h"

namespace {

constexpr unsigned SCREEN_BYTES = SCREEN_MEMORY_BYTES;
constexpr uint32_t DEFAULT_IDLE_LIMIT = 20000;
constexpr int EXIT_IDLE = 124;
constexpr int EXIT_BAD_SETTING = 2;

struct Cursor {
    int row, col;
    bool shown;
    bool operator!=(const Cursor& o) const { return row != o.row || col != o.col || shown != o.shown; }
};

struct VirtualPc {
    ProgramKind kind;
    int mode;
    uint32_t tick;
    uint32_t stop_tick;  // past it the machine stops the program
    bool idle_stop;

    std::vector<ScriptKey> script;
    size_t next;  // first scripted entry not yet due
    std::deque<BiosKey> buffer;
    unsigned breaks;

    uint8_t screen[SCREEN_BYTES];
    uint8_t recorded[SCREEN_BYTES];  // the last frame recorded
    bool stored;                     // something was stored since that frame
    Cursor cursor, recorded_cursor;

    StatusPort status;  // the simulated colour adapter, as on the terminal
    uint16_t divisor;
    bool speaker_on;
    uint32_t tone_start;

    FILE* log;
    bool shut_down;
};

[[noreturn]] void bad_setting(const char* variable, const std::string& why) {
    std::fprintf(stderr, "%s: %s\n", variable, why.c_str());
    std::exit(EXIT_BAD_SETTING);
}

// ---- the script ----

void load_script(const char* path, std::vector<ScriptKey>* script) {
    FILE* f = std::fopen(path, "r");
    if (!f) bad_setting("PC_KEYS", std::string("cannot open ") + path + ": " + std::strerror(errno));
    std::string text;
    char block[4096];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, f)) > 0) text.append(block, n);
    std::fclose(f);
    std::string error;
    if (!parse_key_script(text, script, &error)) bad_setting("PC_KEYS", error);
}

uint32_t read_number(const char* variable, uint32_t fallback, uint32_t max) {
    const char* text = std::getenv(variable);
    if (!text || !*text) return fallback;
    char* end = nullptr;
    errno = 0;
    unsigned long v = std::strtoul(text, &end, 10);
    if (*end != 0 || errno != 0 || v > max || text[0] == '-')
        bad_setting(variable, std::string("not a number from 0 to ") + std::to_string(max) + ": \"" + text + "\"");
    return static_cast<uint32_t>(v);
}

// The machine: the calls of the interface over its state, made once a run
// by virtual_machine().
class VirtualMachine final : public Machine {
public:
    explicit VirtualMachine(ProgramKind kind) {
        pc.kind = kind;
        pc.mode = static_cast<int>(read_number("PC_MODE", 3, 255));
        uint32_t limit = read_number("PC_IDLE_LIMIT", DEFAULT_IDLE_LIMIT, 0x7FFFFFFF);
        if (const char* keys = std::getenv("PC_KEYS"); keys && *keys) load_script(keys, &pc.script);
        uint32_t last = pc.script.empty() ? 0 : pc.script.back().tick;
        pc.stop_tick = last + limit;
        if (const char* path = std::getenv("PC_LOG"); path && *path) {
            pc.log = std::fopen(path, "w");
            if (!pc.log) bad_setting("PC_LOG", std::string("cannot create ") + path + ": " + std::strerror(errno));
        }
        clear_screen();
        std::memcpy(pc.recorded, pc.screen, SCREEN_BYTES);
        pc.cursor = pc.recorded_cursor = Cursor{kind == ProgramKind::Utility ? 24 : 0, 0,
                                                true};  // a utility's console output has reached the last row
        make_due();
    }

    const char* name() const override { return "virtual"; }

    void key_wait() override {
        make_due();
        // A break ends the player's wait; a utility's key read waits on past it.
        bool breaks_end_it = pc.kind == ProgramKind::Player;
        if (!pc.buffer.empty() || (breaks_end_it && pc.breaks != 0)) return;
        record_screen_if_changed();
        for (size_t i = pc.next; i < pc.script.size(); ++i)
            if (!pc.script[i].is_break || breaks_end_it) {
                advance_to(pc.script[i].tick);
                return;
            }
        advance_to(pc.stop_tick + 1);
    }

    void key_discard() override {
        make_due();
        pc.buffer.clear();
    }

    uint32_t ticks() override { return pc.tick; }

    void wait() override {
        make_due();
        if (!pc.buffer.empty() || pc.breaks != 0) return;
        record_screen_if_changed();
        advance_to(pc.tick + 1);
    }

    void wait_tick() override {
        make_due();
        if (pc.breaks != 0) return;
        advance_to(pc.tick + 1);
    }

    int video_mode() override { return pc.mode; }

    void set_video_mode(int mode) override {
        pc.mode = mode;
        record("M %u %d\n", pc.tick, mode);
        clear_screen();
        pc.cursor = Cursor{0, 0, true};
        record_cursor_if_changed();
    }

    void set_cursor_shape(uint8_t start, uint8_t) override {
        pc.cursor.shown = (start & 0x20) == 0;
        record_cursor_if_changed();
    }

    void set_cursor(int row, int col) override {
        pc.cursor.row = row;
        pc.cursor.col = col;
        record_cursor_if_changed();
    }

    void get_cursor(int* row, int* col) override {
        *row = pc.cursor.row;
        *col = pc.cursor.col;
    }

    void video_store(unsigned offset, const uint8_t* bytes, unsigned count) override {
        if (screen_memory_store(pc.screen, offset, bytes, count)) pc.stored = true;
    }

    void video_load(unsigned offset, uint8_t* bytes, unsigned count) override {
        screen_memory_load(pc.screen, offset, bytes, count);
    }

    void write_char_attr(uint8_t ch, uint8_t attribute, unsigned count) override {
        if (screen_memory_write_char(pc.screen, pc.cursor.row, pc.cursor.col, ch, attribute, count)) pc.stored = true;
    }

    void video_flush() override {
        if (pc.stored) record_frame();
    }

    uint8_t status_port() override { return status_port_read(&pc.status); }

    void speaker_divisor(uint16_t divisor) override { pc.divisor = divisor; }

    void speaker(bool on) override {
        if (on && !pc.speaker_on) {
            pc.speaker_on = true;
            pc.tone_start = pc.tick;
        } else if (!on && pc.speaker_on) {
            pc.speaker_on = false;
            record("T %u %u %u\n", pc.tone_start, pc.divisor, pc.tick - pc.tone_start);
        }
    }

    void disk_reset(uint8_t) override {}

    void shutdown(int code) override {
        if (pc.shut_down) return;
        pc.shut_down = true;
        speaker(false);
        if (pc.idle_stop)
            record("X %u idle\n", pc.tick);
        else
            record("X %u %d\n", pc.tick, code);
        if (pc.log) {
            std::fclose(pc.log);
            pc.log = nullptr;
        }
    }

protected:
    int do_key_peek(BiosKey* key) override {
        make_due();
        if (pc.buffer.empty()) return 0;
        *key = pc.buffer.front();
        return 1;
    }

    int do_key_take(BiosKey* key) override {
        make_due();
        if (pc.buffer.empty()) return 0;
        *key = pc.buffer.front();
        pc.buffer.pop_front();
        return 1;
    }

    int do_break_take() override {
        make_due();
        if (pc.breaks == 0) return 0;
        --pc.breaks;
        return 1;
    }

    int do_disk_verify(uint8_t, uint8_t, uint8_t, uint8_t) override { return 0; }

private:
    // ---- the record ----

    __attribute__((format(printf, 2, 3))) void record(const char* format, ...) {
        if (!pc.log) return;
        va_list args;
        va_start(args, format);
        std::vfprintf(pc.log, format, args);
        va_end(args);
    }

    void record_frame() {
        std::memcpy(pc.recorded, pc.screen, SCREEN_BYTES);
        pc.stored = false;
        if (pc.log) std::fputs(screen_record_frame(pc.tick, pc.screen).c_str(), pc.log);
    }

    void record_cursor_if_changed() {
        if (!(pc.cursor != pc.recorded_cursor)) return;
        pc.recorded_cursor = pc.cursor;
        record("C %u %d %d %d\n", pc.tick, pc.cursor.row, pc.cursor.col, pc.cursor.shown ? 1 : 0);
    }

    // About to wait for a key: the screen as it stands is what the user sees.
    void record_screen_if_changed() {
        if (std::memcmp(pc.screen, pc.recorded, SCREEN_BYTES) != 0) record_frame();
    }

    // ---- time and keys ----

    void make_due() {
        while (pc.next < pc.script.size() && pc.script[pc.next].tick <= pc.tick) {
            const ScriptKey& k = pc.script[pc.next++];
            if (k.is_break)
                ++pc.breaks;
            else
                pc.buffer.push_back(k.key);
        }
    }

    void advance_to(uint32_t tick) {
        if (tick > pc.stop_tick) {
            pc.tick = pc.stop_tick;
            pc.idle_stop = true;
            dos_exit(EXIT_IDLE);
        }
        pc.tick = tick;
        make_due();
    }

    void clear_screen() { screen_memory_clear(pc.screen); }

    VirtualPc pc{};
};

// The machine of this run.
std::optional<VirtualMachine> virtual_pc;

}  // namespace

Machine* virtual_machine(ProgramKind kind) {
    virtual_pc.emplace(kind);
    return &*virtual_pc;
}
