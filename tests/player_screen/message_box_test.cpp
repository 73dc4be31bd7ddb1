// Laying out message texts, and the box's place, frame and clipping.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "message_box.h"

namespace {

// Checks message text in two stages: layout_text writes lines into a layer and returns their size,
// and draw_message_box copies that layer, with or without a frame, to the centre of a screen.
// box_of joins the stages by turning the returned size into a visible, framed box. The drawing
// tests start from a screen of dots, so any cell the box touches or misses shows up in the row
// text.
std::string row_text(const ScreenBuffer& s, int row) {
    std::string out;
    for (int c = 0; c < SCREEN_COLUMNS; ++c) out += static_cast<char>(s.bytes[2 * (row * SCREEN_COLUMNS + c)]);
    return out;
}

uint8_t attr_at(const ScreenBuffer& s, int row, int col) { return s.bytes[2 * (row * SCREEN_COLUMNS + col) + 1]; }

void blank(ScreenBuffer* s) {
    for (int i = 0; i < SCREEN_BYTES; i += 2) {
        s->bytes[i] = '.';
        s->bytes[i + 1] = 0x07;
    }
}

// The result packs lines in the high byte and the longest line's width in the low byte. A newline
// opens another line even at the end: "abc\n" gives 2 lines of width 3, and an empty text still
// counts as one line.
TEST(LayoutText, LinesAndWidth) {
    struct Case {
        const char* text;
        int column, row;
        int lines, width;
    } cases[] = {
        {"a\nbb\nccc", 0, 0, 3, 3},    {"", 0, 0, 1, 0}, {"abc\n", 0, 0, 2, 3}, {"\n\n", 5, 2, 3, 0},
        {"wide line\nx", 10, 3, 2, 9},
    };
    for (const Case& c : cases) {
        MessageState m;
        message_state_reset(&m);
        uint16_t size = layout_text(&m, c.text, c.column, c.row, 0x1E);
        EXPECT_EQ(size >> 8, c.lines) << c.text;
        EXPECT_EQ(size & 0xFF, c.width) << c.text;
    }
}

TEST(LayoutText, WritesFromTheStartAndDropsWhatLeavesTheLayer) {
    MessageState m;
    message_state_reset(&m);
    std::string longline(90, 'x');
    // From row 23 the three lines fall on rows 23, 24 and 25, and column 78 leaves room for just
    // two characters.
    uint16_t size = layout_text(&m, (std::string("ab\ncd\n") + longline).c_str(), 78, 23, 0x4F);
    EXPECT_EQ(size, (3 << 8) | 90);  // every character counts in the width
    EXPECT_EQ(row_text(m.layer, 23).substr(78), "ab");
    EXPECT_EQ(row_text(m.layer, 24).substr(78), "cd");
    EXPECT_EQ(attr_at(m.layer, 24, 79), 0x4F);
    // Row 25 is beyond the layer: nothing written, no wrap to another row.
    EXPECT_EQ(row_text(m.layer, 0), std::string(80, '\0'));
}

MessageState box_of(const char* text, uint8_t attribute) {
    MessageState m;
    message_state_reset(&m);
    // The layer is filled before the text is laid out, so cells to the right of short lines are
    // drawn as spaces in the box's colour.
    for (int i = 0; i < SCREEN_BYTES; i += 2) {
        m.layer.bytes[i] = ' ';
        m.layer.bytes[i + 1] = attribute;
    }
    uint16_t size = layout_text(&m, text, 0, 0, attribute);
    m.box = MessageBox{static_cast<uint16_t>(size & 0xFF), static_cast<uint16_t>(size >> 8), 1, attribute};
    m.visible = true;
    return m;
}

TEST(MessageBoxDrawing, ThreeLinesAreCentredAndFramed) {
    // The frame adds 2 each way to the 3 x 3 text; (25 - 5) / 2 gives row 10 and (80 - 5) / 2
    // gives column 37.
    MessageState m = box_of("a\nbb\nccc", 0x1F);
    ScreenBuffer s;
    blank(&s);
    draw_message_box(&m, &s);
    // Outer 5 x 5 at row 10, column 37.
    EXPECT_EQ(row_text(s, 9), std::string(80, '.'));
    // Seven cells from column 36 take in one dot on each side, which shows that the frame is no
    // wider than it should be.
    EXPECT_EQ(row_text(s, 10).substr(36, 7), ".\xDA\xC4\xC4\xC4\xBF.");
    // The literal is split because a hex escape would also swallow the 'a' as a digit.
    EXPECT_EQ(row_text(s, 11).substr(36, 7), ".\xB3"
                                             "a  \xB3.");
    EXPECT_EQ(row_text(s, 12).substr(36, 7), ".\xB3"
                                             "bb \xB3.");
    EXPECT_EQ(row_text(s, 13).substr(36, 7), ".\xB3"
                                             "ccc\xB3.");
    EXPECT_EQ(row_text(s, 14).substr(36, 7), ".\xC0\xC4\xC4\xC4\xD9.");
    EXPECT_EQ(row_text(s, 15), std::string(80, '.'));
    EXPECT_EQ(attr_at(s, 10, 37), 0x1F);
    EXPECT_EQ(attr_at(s, 12, 39), 0x1F);
    EXPECT_EQ(attr_at(s, 12, 36), 0x07);
}

TEST(MessageBoxDrawing, TextRowsKeepTheirOwnAttributes) {
    MessageState m = box_of("x\ny", 0x07);
    // Overwrites the 'y' in the layer with another attribute and leaves the box's size alone.
    // Layer row 1 lands on screen row 10 + 1 + 1 = 12, inside the left frame at column 39.
    layout_text(&m, "F", 0, 1, 0x70);
    ScreenBuffer s;
    blank(&s);
    draw_message_box(&m, &s);
    // Outer 3 x 4 at row 10, column 38.
    EXPECT_EQ(row_text(s, 12).substr(38, 3), "\xB3"
                                             "F\xB3");
    EXPECT_EQ(attr_at(s, 12, 39), 0x70);
    EXPECT_EQ(attr_at(s, 12, 38), 0x07);
}

TEST(MessageBoxDrawing, HiddenBoxDrawsNothing) {
    MessageState m = box_of("hello", 0x07);
    m.visible = false;
    ScreenBuffer s, before;
    blank(&s);
    before = s;
    draw_message_box(&m, &s);
    EXPECT_EQ(std::memcmp(s.bytes, before.bytes, SCREEN_BYTES), 0);
}

TEST(MessageBoxDrawing, BoxesLargerThanTheScreenAreClipped) {
    // 90 characters wide: the outer width 92 starts at column -6; both side
    // frames fall off the screen, the text from its seventh character on.
    std::string wide(90, 'w');
    for (int i = 0; i < 90; ++i) wide[i] = static_cast<char>('0' + i % 10);
    // Text begins at column -5, so screen column 0 shows index 5. The layer holds 80 columns, so
    // index 79 lands on column 74 and the last five columns are blank.
    MessageState m = box_of(wide.c_str(), 0x07);
    ScreenBuffer s;
    blank(&s);
    draw_message_box(&m, &s);
    // Outer height 3: rows 11-13.
    EXPECT_EQ(row_text(s, 12), std::string(wide.begin() + 5, wide.begin() + 80) + "     ");
    // The corners lie at columns -6 and 85, so only the horizontal line is left.
    EXPECT_EQ(row_text(s, 11), std::string(80, '\xC4'));
    EXPECT_EQ(row_text(s, 13), std::string(80, '\xC4'));

    // 30 lines: the outer height 32 starts at row (25 - 32) / 2 = -3; top and
    // bottom fall off.
    std::string tall;
    // No newline follows the last line, as it would count as a 31st.
    for (int i = 0; i < 30; ++i) tall += std::string(1, static_cast<char>('A' + i % 26)) + (i < 29 ? "\n" : "");
    MessageState t = box_of(tall.c_str(), 0x07);
    blank(&s);
    draw_message_box(&t, &s);
    // With the top at row -3 and one row of frame, screen row r shows text line r + 2: row 0 gives
    // 'C', row 20 gives 'W'.
    EXPECT_EQ(row_text(s, 0).substr(38, 3), "\xB3"
                                            "C\xB3");  // box row 3, text line 2
    EXPECT_EQ(row_text(s, 20).substr(38, 3), "\xB3"
                                             "W\xB3");  // text line 22
    EXPECT_EQ(row_text(s, 24).substr(38, 3), "\xB3"
                                             " \xB3");  // text line 26: beyond the layer
}

TEST(MessageBoxDrawing, UnframedBoxIsCopiedCentred) {
    MessageState m = box_of("ab\ncd", 0x07);
    // Without a frame the outer size is the text's own 2 x 2, so it starts at row (25 - 2) / 2 =
    // 11 and column (80 - 2) / 2 = 39.
    m.box.framed = 0;
    ScreenBuffer s;
    blank(&s);
    draw_message_box(&m, &s);
    EXPECT_EQ(row_text(s, 11).substr(38, 4), ".ab.");
    EXPECT_EQ(row_text(s, 12).substr(38, 4), ".cd.");
    EXPECT_EQ(row_text(s, 10), std::string(80, '.'));
}

}  // namespace
