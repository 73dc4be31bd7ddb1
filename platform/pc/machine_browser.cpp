// The browser machine: a PC inside a web page (browser_page.h).
//
// The tick count runs at 1,193,182 / 65,536 a second from the page's clock,
// from the start of the run.  Every wait gives the page its turn until the
// tick it waits for, the next key, or the next phase of blink when something
// on the screen blinks: the program never spins.  Keys are the page's
// keyboard events and on-screen buttons (browser_keys.h); for the player a
// Ctrl-C, like a Ctrl-Break, raises a Ctrl-Break and puts no key in the
// buffer.  Screen memory is drawn as pixels (browser_screen.h) and shown
// when the program makes it visible and before every wait.
//
// For exact runs the page may hand the machine a script of keys by tick
// (key_script.h), each put in the buffer when its tick has come, and ask for
// the record of the run (screen_record.h), kept by the rules of the headless
// machine: a frame when the program makes what it stored visible, and when
// it is about to wait for a key (wait, key_wait) and the screen differs from
// the last frame recorded.  So a run with the same show and keys gives the
// same frames here as there.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "pc/browser_keys.h"
#include "pc/browser_page.h"
#include "pc/browser_screen.h"
#include "pc/key_script.h"
#include "pc/screen_memory.h"
#include "pc/screen_record.h"
#include "pc/status_port.h"
#include "platform/machine.h"

namespace {

constexpr size_t KEY_BUFFER = 64;
constexpr double TICKS_PER_MS = 1193182.0 / 65536.0 / 1000.0;
constexpr double NEVER = std::numeric_limits<double>::infinity();

struct Cursor {
    int row, col;
    bool shown;
    bool operator!=(const Cursor& o) const { return row != o.row || col != o.col || shown != o.shown; }
};

struct BrowserPc {
    ProgramKind kind = ProgramKind::Player;
    const BrowserPage* page = nullptr;
    const BrowserFont* font = nullptr;
    int mode = 3;
    double start_ms = 0;

    std::deque<BiosKey> keys;
    unsigned breaks = 0;
    std::vector<ScriptKey> script;
    size_t next = 0;  // the first scripted key not yet due

    BrowserScreen screen;
    bool stored = false;  // something was stored since the last frame recorded
    bool record = false;
    uint8_t recorded[BROWSER_SCREEN_BYTES];
    Cursor recorded_cursor{0, 0, true};

    StatusPort status;
    uint16_t divisor = 0;
    bool speaker_on = false;
    uint32_t tone_start = 0;
    bool shut_down = false;
};

// A count of periods at the page clock's reading: a reading on the boundary,
// as a sleep until it gives, counts the period begun.
constexpr double ROUNDING = 1e-7;

uint32_t tick_at(double ms) { return ms <= 0 ? 0 : static_cast<uint32_t>(std::floor(ms * TICKS_PER_MS + ROUNDING)); }

// A moment after the page clock's reading when tick `tick` begins: a sleep
// until then always finds the tick begun, whatever the rounding.
constexpr double TICK_MARGIN_MS = 0.01;

// The phases of blink at the page clock's reading `ms`, and when they next
// change.
struct BlinkPhase {
    bool blink_on, cursor_on;
    double next_change_ms;
};

// The machine: the calls of the interface over its state, made once a run
// by browser_machine().
class BrowserMachine final : public Machine {
public:
    BrowserMachine(ProgramKind kind, const BrowserPage* page, const BrowserFont* font, const BrowserSettings& settings,
                   std::vector<ScriptKey> script) {
        pc.kind = kind;
        pc.page = page;
        pc.font = font;
        pc.mode = settings.mode == 7 ? 7 : 3;
        pc.record = settings.record;
        pc.script = std::move(script);
        pc.start_ms = page->now_ms();
        browser_screen_reset(&pc.screen, font, pc.mode);
        std::memcpy(pc.recorded, pc.screen.memory, BROWSER_SCREEN_BYTES);
        pc.recorded_cursor = cursor_now();
    }

    const char* name() const override { return "browser"; }
    uint32_t ticks() override { return tick_now(); }

    void key_wait() override {
        bool breaks_end_it = pc.kind == ProgramKind::Player;
        for (;;) {
            pump();
            if (!pc.keys.empty() || (breaks_end_it && pc.breaks != 0)) return;
            record_screen_if_changed();
            sleep_until(NEVER);
        }
    }

    void key_discard() override {
        pump();
        pc.keys.clear();
    }

    void wait() override { sleep_for_tick(true); }

    void wait_tick() override { sleep_for_tick(false); }

    int video_mode() override { return pc.mode; }

    void set_video_mode(int mode) override {
        char line[48];
        std::snprintf(line, sizeof line, "M %u %d\n", ticks(), mode);
        record(line);
        // The display stays what it is: a mode set clears it and brings the
        // cursor back.
        browser_screen_reset(&pc.screen, pc.font, pc.mode);
        record_cursor_if_changed();
        show_screen();
    }

    void set_cursor_shape(uint8_t start, uint8_t end) override {
        pc.screen.cursor_start = start;
        pc.screen.cursor_end = end;
        record_cursor_if_changed();
    }

    void set_cursor(int row, int col) override {
        pc.screen.cursor_row = row;
        pc.screen.cursor_col = col;
        record_cursor_if_changed();
    }

    void get_cursor(int* row, int* col) override {
        *row = pc.screen.cursor_row;
        *col = pc.screen.cursor_col;
    }

    void video_store(unsigned offset, const uint8_t* bytes, unsigned count) override {
        if (screen_memory_store(pc.screen.memory, offset, bytes, count)) pc.stored = true;
    }

    void video_load(unsigned offset, uint8_t* bytes, unsigned count) override {
        screen_memory_load(pc.screen.memory, offset, bytes, count);
    }

    void write_char_attr(uint8_t ch, uint8_t attribute, unsigned count) override {
        if (screen_memory_write_char(pc.screen.memory, pc.screen.cursor_row, pc.screen.cursor_col, ch, attribute,
                                     count))
            pc.stored = true;
    }

    void video_flush() override {
        if (pc.stored) record_frame();
        show_screen();
    }

    uint8_t status_port() override { return status_port_read(&pc.status); }

    void speaker_divisor(uint16_t divisor) override {
        pc.divisor = divisor;
        if (pc.speaker_on) pc.page->tone(true, divisor);
    }

    void speaker(bool on) override {
        if (on == pc.speaker_on) return;
        pc.speaker_on = on;
        pc.page->tone(on, pc.divisor);
        if (on) {
            pc.tone_start = ticks();
            return;
        }
        char line[64];
        std::snprintf(line, sizeof line, "T %u %u %u\n", pc.tone_start, pc.divisor, ticks() - pc.tone_start);
        record(line);
    }

    void disk_reset(uint8_t) override {}

    void shutdown(int code) override {
        if (pc.shut_down) return;
        pc.shut_down = true;
        speaker(false);
        show_screen();
        char line[48];
        std::snprintf(line, sizeof line, "X %u %d\n", ticks(), code);
        record(line);
        pc.page->ended(code);
    }

protected:
    int do_key_peek(BiosKey* key) override {
        pump();
        if (pc.keys.empty()) return 0;
        *key = pc.keys.front();
        return 1;
    }

    int do_key_take(BiosKey* key) override {
        if (!do_key_peek(key)) return 0;
        pc.keys.pop_front();
        return 1;
    }

    int do_break_take() override {
        pump();
        if (pc.breaks == 0) return 0;
        pc.breaks--;
        return 1;
    }

    int do_disk_verify(uint8_t, uint8_t, uint8_t, uint8_t) override { return 0; }

private:
    double elapsed_ms() { return pc.page->now_ms() - pc.start_ms; }

    // When tick `tick` begins (see TICK_MARGIN_MS).
    double tick_start_ms(uint32_t tick) {
        return pc.start_ms + static_cast<double>(tick) / TICKS_PER_MS + TICK_MARGIN_MS;
    }

    uint32_t tick_now() { return tick_at(elapsed_ms()); }

    // ---- the record ----

    void record(const std::string& text) {
        if (pc.record) pc.page->record(text);
    }

    Cursor cursor_now() {
        return Cursor{pc.screen.cursor_row, pc.screen.cursor_col, (pc.screen.cursor_start & 0x20) == 0};
    }

    void record_cursor_if_changed() {
        Cursor c = cursor_now();
        if (!(c != pc.recorded_cursor)) return;
        pc.recorded_cursor = c;
        char line[64];
        std::snprintf(line, sizeof line, "C %u %d %d %d\n", tick_now(), c.row, c.col, c.shown ? 1 : 0);
        record(line);
    }

    void record_frame() {
        std::memcpy(pc.recorded, pc.screen.memory, BROWSER_SCREEN_BYTES);
        pc.stored = false;
        if (pc.record) pc.page->record(screen_record_frame(tick_now(), pc.screen.memory));
    }

    // ---- the screen ----

    // The phases of blink at the page clock's reading `ms`, and when they next
    // change.
    BlinkPhase blink_phase(double ms) {
        double fields = std::floor((ms - pc.start_ms) * FIELDS_PER_SECOND / 1000.0 + ROUNDING);
        auto field = static_cast<uint64_t>(fields < 0 ? 0 : fields);
        uint64_t next = (field / CURSOR_FIELDS + 1) * CURSOR_FIELDS;
        return BlinkPhase{(field / BLINK_FIELDS) % 2 == 0, (field / CURSOR_FIELDS) % 2 == 0,
                          pc.start_ms + static_cast<double>(next) * 1000.0 / FIELDS_PER_SECOND + TICK_MARGIN_MS};
    }

    // Draws what changed since the last draw and shows it.
    void show_screen() {
        double begin = pc.page->now_ms();
        BlinkPhase phase = blink_phase(begin);
        BrowserRect r = browser_screen_render(&pc.screen, phase.blink_on, phase.cursor_on);
        if (r.width == 0) return;
        double render_ms = pc.page->now_ms() - begin;
        pc.page->draw(BrowserDraw{pc.screen.pixels, r.x, r.y, r.width, r.height, r.content, render_ms});
    }

    // ---- keys ----

    void push_key(BiosKey key) {
        if (pc.kind == ProgramKind::Player && (key & 0xFF) == 0x03) {
            pc.breaks++;
            return;
        }
        if (pc.keys.size() < KEY_BUFFER) pc.keys.push_back(key);  // a full buffer drops the key, as the BIOS does
    }

    void take_key(const ScriptKey& k) {
        if (k.is_break)
            pc.breaks++;
        else
            push_key(k.key);
    }

    // Takes in what the page and the script have for the keyboard.
    void pump() {
        uint32_t now = tick_now();
        while (pc.next < pc.script.size() && pc.script[pc.next].tick <= now) take_key(pc.script[pc.next++]);
        BrowserInput input;
        while (pc.page->next_input(&input)) {
            ScriptKey k;
            if (browser_key_of(input, &k)) take_key(k);
        }
    }

    // Gives the page its turn until `deadline_ms` at the latest: earlier for
    // the next scripted key and the next phase of blink.
    void sleep_until(double deadline_ms) {
        show_screen();
        double until = deadline_ms;
        if (pc.next < pc.script.size()) until = std::min(until, tick_start_ms(pc.script[pc.next].tick));
        if (browser_screen_blinks(&pc.screen)) until = std::min(until, blink_phase(pc.page->now_ms()).next_change_ms);
        pc.page->sleep_until(until);
    }

    void record_screen_if_changed() {
        if (std::memcmp(pc.screen.memory, pc.recorded, BROWSER_SCREEN_BYTES) != 0) record_frame();
    }

    // Sleeps until the tick changes, or (with `keys_end_it`) a key arrives, or
    // a Ctrl-Break is pending.
    void sleep_for_tick(bool keys_end_it) {
        uint32_t start = tick_now();
        for (;;) {
            pump();
            if (pc.breaks != 0 || (keys_end_it && !pc.keys.empty()) || tick_now() != start) return;
            if (keys_end_it) record_screen_if_changed();
            sleep_until(tick_start_ms(start + 1));
        }
    }

    BrowserPc pc;
};

// The machine of this run.
std::optional<BrowserMachine> browser;

}  // namespace

Machine* browser_machine(ProgramKind kind, const BrowserPage* page, const BrowserFont* font,
                         const BrowserSettings& settings, std::string* error) {
    std::vector<ScriptKey> script;
    if (!settings.keys.empty() && !parse_key_script(settings.keys, &script, error)) return nullptr;
    // Made in place: the machine holds the screen's pixels, too large for a
    // copy on the stack.
    browser.emplace(kind, page, font, settings, std::move(script));
    return &*browser;
}
