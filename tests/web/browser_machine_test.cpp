// The browser machine behind a page of the test's own: a clock the test
// moves, inputs that arrive at set times, and a log of what the machine asked
// of the page (its sleeps, draws, tones, record and end).
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>
#include <string>
#include <vector>

#include "pc/browser_font.h"
#include "pc/browser_page.h"
#include "platform/machine.h"

namespace {

constexpr double TICK_MS = 65536.0 * 1000.0 / 1193182.0;
constexpr double START_MS = 5000.0;

// The page gave the program its turn with nothing left to wake it.
struct SleptForEver {};

struct Timed {
    double at;
    BrowserInput input;
};

struct FakePage {
    double now = START_MS;
    std::deque<Timed> arriving;       // inputs not yet arrived, by time
    std::vector<BrowserInput> ready;  // arrived, not taken
    std::vector<double> sleeps;       // the deadline of each sleep
    std::vector<BrowserDraw> draws;
    std::vector<std::string> tones;
    std::string record;
    int ended = -1;
};

FakePage page;

double fake_now() { return page.now; }

void fake_sleep(double until) {
    page.sleeps.push_back(until);
    if (page.sleeps.size() > 100000) throw SleptForEver{};  // the machine spins
    double wake = until;
    if (!page.arriving.empty() && page.arriving.front().at < wake) wake = page.arriving.front().at;
    if (std::isinf(wake)) throw SleptForEver{};
    if (wake > page.now) page.now = wake;
    while (!page.arriving.empty() && page.arriving.front().at <= page.now) {
        page.ready.push_back(page.arriving.front().input);
        page.arriving.pop_front();
    }
}

bool fake_next_input(BrowserInput* input) {
    if (page.ready.empty()) return false;
    *input = page.ready.front();
    page.ready.erase(page.ready.begin());
    return true;
}

void fake_draw(const BrowserDraw& d) { page.draws.push_back(d); }

void fake_tone(bool on, uint16_t divisor) { page.tones.push_back((on ? "on " : "off ") + std::to_string(divisor)); }

void fake_record(const std::string& text) { page.record += text; }

void fake_ended(int code) { page.ended = code; }

const BrowserPage FAKE = {fake_now, fake_sleep, fake_next_input, fake_draw, fake_tone, fake_record, fake_ended};

BrowserInput key_event(const char* key, const char* code, unsigned modifiers = 0) {
    return BrowserInput{BrowserInput::Kind::key_event, key, code, modifiers};
}

class BrowserMachineTest : public ::testing::Test {
protected:
    BrowserFont font{};
    Machine* m = nullptr;

    Machine* start(const BrowserSettings& settings = BrowserSettings(), ProgramKind kind = ProgramKind::Player) {
        page = FakePage();
        std::string error;
        m = browser_machine(kind, &FAKE, &font, settings, &error);
        EXPECT_NE(m, nullptr) << error;
        return m;
    }

    void arrive(double after_ms, const BrowserInput& input) { page.arriving.push_back({START_MS + after_ms, input}); }

    static double tick_start(uint32_t tick) { return START_MS + tick * TICK_MS; }

    void hide_cursor() { m->set_cursor_shape(0x3F, 0x0F); }
};

TEST_F(BrowserMachineTest, TheTickCountRunsFromThePagesClock) {
    start();
    EXPECT_EQ(m->ticks(), 0u);
    page.now = START_MS + 1000;
    EXPECT_EQ(m->ticks(), 18u);  // 18.2 a second
    page.now = START_MS + 3600 * 1000;
    EXPECT_EQ(m->ticks(), 65543u);
}

TEST_F(BrowserMachineTest, WaitsSleepUntilTheNextTickNeverSpinning) {
    start();
    hide_cursor();
    page.now = START_MS + 10;
    for (uint32_t t = 1; t <= 36; t++) {
        m->wait_tick();
        EXPECT_EQ(m->ticks(), t);
    }
    // One sleep a tick, each until the next tick begins.
    ASSERT_EQ(page.sleeps.size(), 36u);
    for (uint32_t t = 1; t <= 36; t++) EXPECT_NEAR(page.sleeps[t - 1], tick_start(t), 0.02);
    // wait() ends early for a key; wait_tick() does not.
    arrive(36 * TICK_MS + 5, key_event("a", "KeyA"));
    size_t before = page.sleeps.size();
    m->wait();
    EXPECT_EQ(m->ticks(), 36u);
    BiosKey key;
    ASSERT_EQ(m->key_peek(&key), 1);
    EXPECT_EQ(key, 0x1E61);
    m->wait_tick();
    EXPECT_EQ(m->ticks(), 37u);
    EXPECT_LE(page.sleeps.size() - before, 3u);
}

TEST_F(BrowserMachineTest, AKeyWaitSleepsUntilAKeyWithoutADeadline) {
    start();
    hide_cursor();
    arrive(5000, key_event("PageDown", "PageDown"));
    m->key_wait();
    ASSERT_EQ(page.sleeps.size(), 1u);
    EXPECT_TRUE(std::isinf(page.sleeps[0]));
    BiosKey key;
    ASSERT_EQ(m->key_take(&key), 1);
    EXPECT_EQ(key, 0x5100);
    EXPECT_EQ(m->key_take(&key), 0);
    // With nothing to come, a key wait would sleep for ever: the page is idle.
    EXPECT_THROW(m->key_wait(), SleptForEver);
}

TEST_F(BrowserMachineTest, CtrlCAndCtrlBreakAreBreaksForThePlayer) {
    start();
    hide_cursor();
    arrive(10, key_event("c", "KeyC", BROWSER_CTRL));
    arrive(20, BrowserInput{BrowserInput::Kind::named_key, "Break", "", 0});
    arrive(30, key_event("Cancel", "Pause", BROWSER_CTRL));
    arrive(40, key_event("x", "KeyX"));
    page.now = START_MS + 50;
    fake_sleep(START_MS + 50);
    EXPECT_EQ(m->break_take(), 1);
    EXPECT_EQ(m->break_take(), 1);
    EXPECT_EQ(m->break_take(), 1);
    EXPECT_EQ(m->break_take(), 0);
    BiosKey key;
    ASSERT_EQ(m->key_take(&key), 1);
    EXPECT_EQ(key, 0x2D78);
    // A pending break ends the player's key wait.
    arrive(60, key_event("Pause", "Pause", BROWSER_CTRL));
    m->key_wait();
    EXPECT_EQ(m->break_take(), 1);
    // For a utility Ctrl-C is a key.
    start(BrowserSettings(), ProgramKind::Utility);
    arrive(10, key_event("c", "KeyC", BROWSER_CTRL));
    m->key_wait();
    ASSERT_EQ(m->key_take(&key), 1);
    EXPECT_EQ(key, 0x2E03);
}

TEST_F(BrowserMachineTest, ScriptedKeysComeAtTheirTicks) {
    BrowserSettings settings;
    settings.keys = "# a script\n20 PgDn\n20 a\n40 Break\n";
    start(settings);
    hide_cursor();
    m->key_wait();
    EXPECT_EQ(m->ticks(), 20u);
    EXPECT_NEAR(page.sleeps.back(), tick_start(20), 0.02);
    BiosKey key;
    ASSERT_EQ(m->key_take(&key), 1);
    EXPECT_EQ(key, 0x5100);
    ASSERT_EQ(m->key_take(&key), 1);
    EXPECT_EQ(key, 0x1E61);
    m->key_wait();
    EXPECT_EQ(m->ticks(), 40u);
    EXPECT_EQ(m->break_take(), 1);

    settings.keys = "10 NoSuchKey\n";
    std::string error;
    EXPECT_EQ(browser_machine(ProgramKind::Player, &FAKE, &font, settings, &error), nullptr);
    EXPECT_EQ(error, "line 1: unknown key \"NoSuchKey\"");
}

TEST_F(BrowserMachineTest, FramesAreDrawnAndRecordedAsOnTheHeadlessMachine) {
    BrowserSettings settings;
    settings.record = true;
    settings.keys = "30 Esc\n";
    start(settings);
    hide_cursor();
    uint8_t frame[4000];
    for (int i = 0; i < 4000; i += 2) {
        frame[i] = 'x';
        frame[i + 1] = 0x1F;
    }
    page.now = START_MS + 18 * TICK_MS;
    m->video_store(0, frame, sizeof frame);
    m->video_flush();
    ASSERT_EQ(page.draws.size(), 1u);
    EXPECT_TRUE(page.draws[0].content);
    EXPECT_EQ(page.draws[0].width, 640);
    EXPECT_EQ(page.draws[0].height, 400);
    m->video_flush();  // nothing changed: nothing drawn, nothing recorded
    EXPECT_EQ(page.draws.size(), 1u);
    // A change stored without a flush is drawn and recorded before the wait.
    uint8_t cell[2] = {'y', 0x4E};
    m->video_store(2 * 81, cell, 2);
    m->key_wait();
    ASSERT_EQ(page.draws.size(), 2u);
    EXPECT_EQ(page.draws[1].x, 8);
    EXPECT_EQ(page.draws[1].y, 16);
    EXPECT_EQ(page.draws[1].width, 8);
    // A tone: the page's speaker and the record.
    m->speaker_divisor(1280);
    m->speaker(true);
    page.now = tick_start(32);
    m->speaker(false);
    m->shutdown(0);
    EXPECT_EQ(page.tones, (std::vector<std::string>{"on 1280", "off 1280"}));
    EXPECT_EQ(page.ended, 0);

    std::vector<std::string> items;
    for (size_t at = 0; at < page.record.size();) {
        size_t end = page.record.find('\n', at);
        std::string line = page.record.substr(at, end - at);
        at = end + 1;
        if (line[0] == 'F' || line[0] == 'C' || line[0] == 'T' || line[0] == 'X') items.push_back(line);
    }
    EXPECT_EQ(items, (std::vector<std::string>{"C 0 0 0 0", "F 18", "F 18", "T 30 1280 2", "X 32 0"}));
    size_t second = page.record.find("F 18\n", page.record.find("F 18\n") + 1);
    ASSERT_NE(second, std::string::npos);
    EXPECT_EQ(page.record.substr(second + 5 + 81, 2), "xy");
}

TEST_F(BrowserMachineTest, BlinkWakesThePageOnlyWhileSomethingBlinks) {
    start();
    // The cursor is shown: a key wait sleeps until the cursor's next phase.
    arrive(1000, key_event("a", "KeyA"));
    m->key_wait();
    ASSERT_GT(page.sleeps.size(), 5u);
    double phase_ms = 8 * 1000.0 / 59.92;
    EXPECT_NEAR(page.sleeps[0] - START_MS, phase_ms, 0.02);
    EXPECT_LE(page.sleeps.size(), 1000 / phase_ms + 2);
    // Each phase draws the cursor's cell again, and only that.
    for (size_t i = 1; i < page.draws.size(); i++) {
        EXPECT_FALSE(page.draws[i].content);
        EXPECT_EQ(page.draws[i].width, 8);
    }
    BiosKey key;
    EXPECT_EQ(m->key_take(&key), 1);
    // Hidden cursor, nothing blinking: no wake-ups.
    hide_cursor();
    page.sleeps.clear();
    arrive(5000, key_event("b", "KeyB"));
    m->key_wait();
    EXPECT_EQ(page.sleeps.size(), 1u);
}

TEST_F(BrowserMachineTest, TheDisplaysModeAndScreenMemory) {
    BrowserSettings settings;
    settings.mode = 7;
    start(settings);
    EXPECT_EQ(m->video_mode(), 7);
    uint8_t bytes[4] = {'a', 0x70, 'b', 0x07};
    m->video_store(3998, bytes, 4);  // cut at the end of screen memory
    uint8_t back[6];
    m->video_load(3996, back, 6);
    EXPECT_EQ(back[2], 'a');
    EXPECT_EQ(back[3], 0x70);
    EXPECT_EQ(back[4], 0);
    m->set_cursor(24, 79);
    m->write_char_attr('z', 0x0F, 5);  // does not run past the screen
    m->video_load(3998, back, 2);
    EXPECT_EQ(back[0], 'z');
    int row, col;
    m->get_cursor(&row, &col);
    EXPECT_EQ(row, 24);
    EXPECT_EQ(col, 79);
    m->set_video_mode(7);
    m->video_load(3998, back, 2);
    EXPECT_EQ(back[0], ' ');
    EXPECT_EQ(back[1], 0x07);
    m->get_cursor(&row, &col);
    EXPECT_EQ(row + col, 0);
}

}  // namespace
