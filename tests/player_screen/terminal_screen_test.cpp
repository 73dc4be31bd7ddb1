// The player's screen on a terminal: colour changes sent as differences,
// only changed cells sent, and the cursor shown only when it changed.
#include <gtest/gtest.h>

#include <string>

#include "pc/terminal_screen.h"

namespace {

TEST(TerminalColours, ChangesSendOnlyWhatDiffers) {
    struct Case {
        int mode;
        int from;
        uint8_t to;
        const char* sequence;
    } cases[] = {
        {3, -1, 0x07, "\x1b[0;37;40m"},
        {3, 0x07, 0x07, ""},
        {3, 0x07, 0x0F, "\x1b[97m"},    // brighter
        {3, 0x07, 0x17, "\x1b[44m"},    // blue background
        {3, 0x17, 0x9E, "\x1b[93;5m"},  // yellow, blinking; background stays blue
        {3, 0x9E, 0x1E, "\x1b[25m"},
        {3, 0x4E, 0x21, "\x1b[34;42m"},  // the PC's colour bits are in the other order
        {7, 0x07, 0x02, ""},             // both normal on the monochrome adapter
        {7, 0x07, 0x01, "\x1b[4m"},
        {7, 0x01, 0x70, "\x1b[24;7m"},
        {7, 0x70, 0x0F, "\x1b[1;27m"},
        {7, 0x0F, 0x87, "\x1b[22;5m"},
        {7, 0x07, 0x00, ""},  // invisible: drawn as a blank in the normal look
        {7, 0x70, 0x08, "\x1b[27m"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(screen_attribute_change(c.mode, c.from, c.to), c.sequence)
            << c.mode << " " << c.from << " " << int(c.to);
}

// A screen that has shown its first frame (blanks in 07h, cursor hidden).
TerminalScreen shown_screen(int mode) {
    TerminalScreen s;
    screen_reset(&s, -1, mode);
    screen_cursor_shape(&s, 0x3F, 0x0F);
    uint8_t blank[2] = {' ', 0x07};
    screen_store(&s, 0, blank, 2);
    screen_render(&s);
    return s;
}

void put(TerminalScreen* s, int row, int col, uint8_t ch, uint8_t attr) {
    uint8_t cell[2] = {ch, attr};
    screen_store(s, static_cast<unsigned>(2 * (row * 80 + col)), cell, 2);
}

TEST(TerminalRender, OneChangedCellIsAMoveAColourAndAGlyph) {
    TerminalScreen s = shown_screen(3);
    put(&s, 20, 5, 'x', 0x1F);
    EXPECT_EQ(screen_render(&s), "\x1b[21;6H\x1b[0;97;44mx");
    EXPECT_EQ(screen_render(&s), "");
}

TEST(TerminalRender, ShortGapsAreWrittenAgainLongOnesStepped) {
    TerminalScreen s = shown_screen(3);
    put(&s, 3, 0, 'a', 0x07);
    put(&s, 3, 3, 'b', 0x07);   // two blanks between: cheaper to write than to move
    put(&s, 3, 40, 'c', 0x07);  // far: a move
    EXPECT_EQ(screen_render(&s), "\x1b[4;1H\x1b[0;37;40ma  b\x1b[4;41Hc");
}

TEST(TerminalRender, CursorIsHiddenWhileDrawingAndPlacedAfter) {
    TerminalScreen s = shown_screen(3);
    screen_cursor_shape(&s, 0x06, 0x07);
    screen_set_cursor(&s, 2, 10);
    EXPECT_EQ(screen_render(&s), "\x1b[3 q\x1b[3;11H\x1b[?25h");  // an underline, blinking
    put(&s, 2, 9, 'Q', 0x07);
    EXPECT_EQ(screen_render(&s), "\x1b[?25l\x1b[3;10H\x1b[0;37;40mQ\x1b[?25h");  // already in place after Q
    screen_set_cursor(&s, 2, 10);  // the same place again: nothing to send
    EXPECT_EQ(screen_render(&s), "");
    screen_set_cursor(&s, 30, 10);  // off the screen: hidden, as on the PC
    EXPECT_EQ(screen_render(&s), "\x1b[?25l");
    screen_set_cursor(&s, 0, 0);
    screen_cursor_shape(&s, 0x00, 0x07);
    EXPECT_EQ(screen_render(&s), "\x1b[1 q\x1b[1;1H\x1b[?25h");  // a block
}

TEST(TerminalRender, MonochromeHidesInvisibleAttributes) {
    TerminalScreen s = shown_screen(7);
    put(&s, 0, 0, 'A', 0x00);
    put(&s, 0, 1, 'B', 0x70);
    put(&s, 0, 2, 'C', 0x01);
    EXPECT_EQ(screen_render(&s), "\x1b[1;1H\x1b[0m \x1b[7mB\x1b[4;27mC");
}

TEST(TerminalRender, FullRepaintSendsEveryCellOnce) {
    TerminalScreen s = shown_screen(3);
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) put(&s, r, c, static_cast<uint8_t>('a' + (r + c) % 26), 0x07);
    std::string diff = screen_render(&s);
    screen_repaint(&s);
    std::string full = screen_render(&s);
    // The repaint clears and draws all 2,000 cells: one colour, a move per row.
    EXPECT_EQ(full.find("\x1b[0m\x1b[H\x1b[2J"), 0u);
    size_t glyphs = 0, moves = 0;
    for (size_t i = 0; i < full.size(); ++i) {
        if (full[i] == '\x1b') {  // an escape sequence: up to its final letter
            size_t end = full.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", i + 2);
            moves += full[end] == 'H';
            i = end;
            continue;
        }
        glyphs += full[i] >= 'a' && full[i] <= 'z';
    }
    EXPECT_EQ(glyphs, 2000u);
    EXPECT_EQ(moves, 1u + 24u);  // the clear's home, then one at the start of each further row
    EXPECT_LE(diff.size(), full.size());
}

TEST(TerminalRender, WhatCouldNotBeWrittenIsRepaintedWhole) {
    TerminalScreen s = shown_screen(3);
    put(&s, 1, 1, 'z', 0x07);
    screen_flush(&s);  // to no descriptor: the write fails
    std::string next = screen_render(&s);
    EXPECT_EQ(next.find("\x1b[0m\x1b[H\x1b[2J"), 0u);
    EXPECT_NE(next.find('z'), std::string::npos);
}

TEST(TerminalRender, NothingBeforeTheProgramTakesTheScreen) {
    TerminalScreen s;
    screen_reset(&s, -1, 3);
    EXPECT_EQ(screen_render(&s), "");
    screen_set_cursor(&s, 1, 1);
    std::string first = screen_render(&s);
    EXPECT_EQ(first.find("\x1b[?1049h"), 0u);  // the alternate screen, then the frame
}

}  // namespace
