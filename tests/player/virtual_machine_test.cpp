// The headless machine: its key script, tick rules and record.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "dos/machine_select.h"
#include "platform/machine.h"

namespace {

// The destructor removes the script, the log and their directory, but leaves the machine and the
// environment variables as they are.
struct Headless {
    std::string dir;
    Machine* m = nullptr;

    // The variables are set before virtual_machine is called, so the run starts with its own
    // settings. PC_IDLE_LIMIT and PC_MODE are cleared because the environment belongs to the whole
    // process, and a value from the shell or an earlier test would carry over.
    explicit Headless(const std::string& keys, const char* idle_limit = nullptr) {
        char tmpl[] = "/tmp/pcvirt-test-XXXXXX";
        dir = mkdtemp(tmpl);
        // The unnamed stream closes at the end of this statement, so the script is complete on
        // disk before the machine is asked for.
        std::ofstream(dir + "/keys") << keys;
        setenv("PC_KEYS", (dir + "/keys").c_str(), 1);
        setenv("PC_LOG", (dir + "/log").c_str(), 1);
        if (idle_limit)
            setenv("PC_IDLE_LIMIT", idle_limit, 1);
        else
            unsetenv("PC_IDLE_LIMIT");
        unsetenv("PC_MODE");
        m = virtual_machine(ProgramKind::Player);
        machine_select(m);
    }
    ~Headless() {
        std::remove((dir + "/keys").c_str());
        std::remove((dir + "/log").c_str());
        rmdir(dir.c_str());
    }
    // Ends the run first, because shutdown writes the closing X line that the tests expect. Calls
    // to be recorded must come before this one.
    std::string log() {
        m->shutdown(0);
        std::ifstream in(dir + "/log");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST(VirtualMachine, KeyNames) {
    // clang-format off
    struct Case {
        const char* name;
        BiosKey key;
    } cases[] = {
        {"a", 0x1E61},         {"A", 0x1E41},        {"Space", 0x3920},    {"Enter", 0x1C0D},
        {"Esc", 0x011B},       {"Backspace", 0x0E08}, {"Ctrl-Backspace", 0x0E7F}, {"Tab", 0x0F09},
        {"Shift-Tab", 0x0F00}, {"Up", 0x4800},       {"PgDn", 0x5100},     {"F3", 0x3D00},
        {"F10", 0x4400},       {"Shift-F3", 0x5600}, {"Ctrl-F3", 0x6000},  {"Alt-F3", 0x6A00},
        {"Alt-F10", 0x7100},   {"Alt-A", 0x1E00},    {"Alt-Z", 0x2C00},    {"Alt-1", 0x7800},
        {"Alt-0", 0x8100},     {"Ctrl-A", 0x1E01},   {"Ctrl-Left", 0x7300}, {"Ctrl-PgUp", 0x8400},
        {"0x3B00", 0x3B00},    {"0x1e61", 0x1E61},   {"!", 0x0221},        {"\xc3\xa9", 0x0082},
    };
    // clang-format on
    std::string script = "# every name\n\n";
    // Each key is due at tick 0, so the loop below takes them in script order without waiting. The
    // last name is UTF-8 for a letter whose code page 437 byte is 0x82.
    for (const Case& c : cases) script += std::string("0 ") + c.name + "\n";
    Headless h(script);
    for (const Case& c : cases) {
        BiosKey k = 0;
        ASSERT_EQ(h.m->key_take(&k), 1) << c.name;
        EXPECT_EQ(k, c.key) << c.name;
    }
    BiosKey k;
    EXPECT_EQ(h.m->key_take(&k), 0);
}

TEST(VirtualMachine, TickRules) {
    Headless h("5 x\n5 Break\n9 y\n");
    BiosKey k;
    EXPECT_EQ(h.m->ticks(), 0u);
    EXPECT_EQ(h.m->ticks(), 0u);  // reading never advances
    EXPECT_EQ(h.m->key_peek(&k), 0);
    h.m->wait();
    EXPECT_EQ(h.m->ticks(), 1u);
    h.m->key_wait();  // to the next key's tick
    EXPECT_EQ(h.m->ticks(), 5u);
    EXPECT_EQ(h.m->break_take(), 1);
    EXPECT_EQ(h.m->break_take(), 0);
    h.m->wait();  // a key is waiting: no tick passes
    EXPECT_EQ(h.m->ticks(), 5u);
    h.m->wait_tick();  // waiting keys do not end a tick wait
    EXPECT_EQ(h.m->ticks(), 6u);
    // Drops x, which has been waiting since tick 5; without this the last key_take would give x
    // instead of y.
    h.m->key_discard();
    EXPECT_EQ(h.m->key_take(&k), 0);
    h.m->key_wait();
    EXPECT_EQ(h.m->ticks(), 9u);
    ASSERT_EQ(h.m->key_take(&k), 1);
    EXPECT_EQ(k & 0xFF, 'y');
}

TEST(VirtualMachine, RecordOfFramesCursorAndTones) {
    Headless h("");
    uint8_t screen[4000];
    for (int i = 0; i < 4000; i += 2) {
        screen[i] = 'x';
        screen[i + 1] = 0x1F;
    }
    screen[0] = 0xC9;  // a code page 437 frame corner
    h.m->video_store(0, screen, 4000);
    h.m->video_flush();
    h.m->wait();  // unchanged since the frame: nothing more
    h.m->set_cursor_shape(0x3F, 0x0F);
    h.m->set_cursor(3, 4);
    h.m->speaker_divisor(1280);
    h.m->wait_tick();
    // On at tick 2 and off at tick 4, the tone becomes one record, T 2 1280 2: start, divisor and
    // length in ticks.
    h.m->speaker(true);
    h.m->wait_tick();
    h.m->wait_tick();
    h.m->speaker(false);
    uint8_t one = 'Q';
    h.m->video_store(2, &one, 1);  // changed: recorded when it waits
    // The frame is recorded as F 4 before this wait moves the count to 5.
    h.m->wait();
    h.m->set_video_mode(3);
    std::string log = h.log();
    std::istringstream in(log);
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(in, line)) lines.push_back(line);
    ASSERT_EQ(lines.size(), 1 + 50 + 3 + 1 + 50 + 2 + 1u);
    EXPECT_EQ(lines[0], "F 0");
    EXPECT_EQ(lines[1], "\xe2\x95\x94" + std::string(79, 'x'));
    std::string attrs;
    for (int i = 0; i < 80; ++i) attrs += "1F";
    EXPECT_EQ(lines[26], attrs);
    EXPECT_EQ(lines[51], "C 1 0 0 0");
    EXPECT_EQ(lines[52], "C 1 3 4 0");
    EXPECT_EQ(lines[53], "T 2 1280 2");
    EXPECT_EQ(lines[54], "F 4");
    EXPECT_EQ(lines[55].substr(0, 3), "\xe2\x95\x94");
    EXPECT_EQ(lines[105], "M 5 3");
    EXPECT_EQ(lines[106], "C 5 0 0 1");
    EXPECT_EQ(lines[107], "X 5 0");
}

// A test machine wraps the headless one: the call it changes (a cursor
// shape turned into a visible cursor, as a faulty adapter would) and the
// call it records reach the headless machine's log as they were passed on,
// every other call as the program made it.
class ShapeFault final : public WrappedMachine {
public:
    explicit ShapeFault(Machine* inner) : WrappedMachine(inner) {}
    std::vector<std::string> calls;
    void set_cursor_shape(uint8_t, uint8_t end) override {
        calls.push_back("shape");
        // Only the start value is replaced: 0x3F with end 0x0F, which hides the cursor in the test
        // above, goes on as 0x06 with 0x0F.
        inner()->set_cursor_shape(0x06, end);
    }
    void speaker(bool on) override {
        calls.push_back(on ? "on" : "off");
        inner()->speaker(on);
    }
};

TEST(VirtualMachine, AWrappingMachineChangesOneCallAndPassesTheRest) {
    Headless h("");
    ShapeFault fault(h.m);
    machine_select(&fault);
    Machine* m = machine();
    EXPECT_STREQ(m->name(), "virtual");
    m->set_cursor_shape(0x3F, 0x0F);
    m->set_cursor(3, 4);
    m->speaker_divisor(1280);
    m->wait_tick();
    m->speaker(true);
    m->wait_tick();
    m->speaker(false);
    EXPECT_EQ(fault.calls, (std::vector<std::string>{"shape", "on", "off"}));
    BiosKey k;
    EXPECT_EQ(m->key_take(&k), 0);
    std::string log = h.log();
    // The cursor stayed visible: the hidden shape never reached the log.
    EXPECT_EQ(log, "C 0 3 4 1\nT 1 1280 1\nX 2 0\n");
    // The wrapper is destroyed when the test ends, so the selection must not go on pointing at it.
    machine_select(h.m);
}

TEST(VirtualMachine, StatusPortShowsBothRetraces) {
    Headless h("");
    int horizontal = 0, vertical_reads = 0, edges = 0;
    bool was_vertical = false;
    for (int i = 0; i < 100000; ++i) {
        uint8_t s = h.m->status_port();
        if (s & 1) ++horizontal;
        bool v = s & 8;
        if (v) ++vertical_reads;
        // Counts entries into vertical retrace, not reads: bit 3 read as 1, 1, 0, 1 gives two
        // edges but three vertical reads.
        if (v && !was_vertical) ++edges;
        was_vertical = v;
    }
    EXPECT_GT(edges, 10);  // a vertical retrace once per field
    // More reads with bit 0 than with bit 3 means bit 0 was sometimes set outside vertical
    // retrace; the next check needs a read with it clear.
    EXPECT_GT(horizontal, vertical_reads);
    EXPECT_LT(horizontal, 100000);
}

TEST(VirtualMachine, IdleLimitStopsTheProgram) {
    // The limit of 5 must not end the run on the way to tick 10, while a scripted key is still to
    // come. Exit code 1 tells a missing key apart from the expected 124.
    EXPECT_EXIT(
        {
            Headless h("10 a\n", "5");
            BiosKey k;
            h.m->key_wait();
            if (!h.m->key_take(&k)) std::exit(1);  // the key of tick 10 is due
            for (;;) h.m->wait();
        },
        testing::ExitedWithCode(124), "");
}

TEST(VirtualMachine, BadScriptsAreRefused) {
    // The refusal must come while Headless is being built, as nothing else is called.
    for (const char* script : {"x a\n", "5 NoSuchKey\n", "5\n", "-1 a\n", "5 0x12\n", "5 Alt-F11\n"})
        EXPECT_EXIT({ Headless h(script); }, testing::ExitedWithCode(2), "PC_KEYS: line 1") << script;
}

}  // namespace
