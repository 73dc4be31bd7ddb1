// The player's terminal screen, the status port and the tick clock.
#include <gtest/gtest.h>

#include <string>

#include "pc/machine_terminal.h"
#include "pc/status_port.h"
#include "pc/terminal_screen.h"

namespace {

TEST(TerminalScreen, ColoursAndMonochromeAttributes) {
    struct Case {
        int mode;
        uint8_t attribute;
        const char* sgr;
        bool visible;
    } cases[] = {
        {3, 0x07, "0;37;40", true},                           // light grey on black
        {3, 0x1F, "0;97;44", true},                           // bright white on blue
        {3, 0x4E, "0;93;41", true},                           // yellow on red
        {3, 0x21, "0;34;42", true},                           // blue on green: the PC's bit order is not ANSI's
        {3, 0x8C, "0;91;40;5", true},                         // blinking bright red
        {7, 0x07, "0", true},                                 // normal
        {7, 0x01, "0;4", true},                               // underlined
        {7, 0x09, "0;1;4", true},                             // bright underlined
        {7, 0x0F, "0;1", true},                               // bright
        {7, 0x70, "0;7", true},                               // reverse
        {7, 0x87, "0;5", true},       {7, 0x00, "0", false},  // invisible
        {7, 0x08, "0", false},        {7, 0x80, "0", false},
        {7, 0x88, "0", false},        {7, 0x42, "0", true},  // anything else: normal
    };
    for (const Case& c : cases) {
        bool visible = !c.visible;
        EXPECT_EQ(screen_attribute_sgr(c.mode, c.attribute, &visible), c.sgr) << c.mode << " " << int(c.attribute);
        EXPECT_EQ(visible, c.visible) << c.mode << " " << int(c.attribute);
    }
}

TEST(TerminalScreen, OnlyChangedCellsAreSent) {
    TerminalScreen s;
    screen_reset(&s, -1, 3);
    EXPECT_EQ(screen_render(&s), "");  // nothing taken yet: the normal screen stays
    uint8_t cell[2] = {0x01, 0x1F};    // the smiling face
    screen_store(&s, 0, cell, 2);
    std::string first = screen_render(&s);
    EXPECT_NE(first.find("\x1b[?1049h"), std::string::npos);   // the alternate screen
    EXPECT_NE(first.find("\xe2\x98\xba"), std::string::npos);  // ☺
    uint8_t again[2] = {'A', 0x1F};
    screen_store(&s, 2 * (24 * 80 + 79), again, 2);
    std::string second = screen_render(&s);
    EXPECT_EQ(second.find("\x1b[?1049h"), std::string::npos);
    EXPECT_NE(second.find("\x1b[25;80H\x1b[0;97;44mA"), std::string::npos) << second;
    EXPECT_EQ(second.find("\xe2\x98\xba"), std::string::npos);
    EXPECT_EQ(screen_render(&s), "");  // nothing changed
    screen_cursor_shape(&s, 0x20, 0);
    EXPECT_EQ(screen_render(&s), "\x1b[?25l");
    screen_cursor_shape(&s, 0, 7);
    EXPECT_EQ(screen_render(&s), "\x1b[1 q\x1b[?25h");  // a blinking block, where the cursor already is
    screen_repaint(&s);
    EXPECT_GT(screen_render(&s).size(), 2000u);  // the whole frame again
}

TEST(StatusPort, RetraceProportionsAndWaitsOfTwoReads) {
    // Over one field of the port's clock, each status lasts as long as on the
    // real adapter; every read sees a change, so a wait ends at its second.
    StatusPort port;
    uint32_t active = 0, horizontal = 0, vertical = 0;
    int reads = 0, lines = 0;
    uint8_t last = 0xFF;
    do {
        uint32_t before = status_port_clock(port);
        uint8_t v = status_port_read(&port);
        uint32_t after = status_port_clock(port);
        uint32_t lasted = (after == 0 ? STATUS_STEPS_PER_FIELD : after) - before;
        ASSERT_NE(v, last) << "read " << reads;
        last = v;
        reads++;
        if (v == 0x09)
            vertical += lasted;
        else if (v == 0x01)
            horizontal += lasted, lines++;
        else
            active += lasted;
        ASSERT_LT(reads, 1000);
    } while (status_port_clock(port) != 0);
    EXPECT_EQ(vertical, 62u * 10);
    EXPECT_EQ(horizontal, 200u * 3);
    EXPECT_EQ(active, 200u * 7);
    EXPECT_EQ(lines, 200);
    EXPECT_EQ(reads, 401);
}

TEST(TickClock, RateAndBoundaries) {
    EXPECT_EQ(ticks_at(0), 0u);
    EXPECT_EQ(ticks_at(1000000000ull), 18u);        // 18.2 a second
    EXPECT_EQ(ticks_at(3600000000000ull), 65543u);  // an hour
    for (uint64_t t : {1ull, 2ull, 18ull, 65543ull, 1573040ull}) {
        uint64_t start = tick_start_ns(t);
        EXPECT_EQ(ticks_at(start), t);
        EXPECT_EQ(ticks_at(start - 1), t - 1);
    }
}

}  // namespace
