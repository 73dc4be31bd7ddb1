// The browser machine's screen as pixels: glyphs, the colour and monochrome
// displays' attributes, blink, cursor shapes and incremental drawing; and the
// font file of the page, made from the console font at build time.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "pc/browser_font.h"
#include "pc/browser_screen.h"

namespace {

constexpr uint32_t BLACK = 0x000000, BLUE = 0x0000AA, RED = 0xAA0000, GREY = 0xAAAAAA, YELLOW = 0xFFFF55,
                   WHITE = 0xFFFFFF;

// A font whose 'A' is a known pattern (each row a different byte) and whose
// other characters are blank.
std::vector<uint8_t> test_font_file() {
    std::vector<uint8_t> file;
    for (uint16_t point : {uint16_t{' '}, uint16_t{'A'}}) {
        file.push_back(static_cast<uint8_t>(point));
        file.push_back(static_cast<uint8_t>(point >> 8));
        for (int y = 0; y < GLYPH_HEIGHT; y++) file.push_back(point == 'A' ? static_cast<uint8_t>(0x81 + y * 7) : 0);
    }
    return file;
}

class BrowserScreenTest : public ::testing::Test {
protected:
    BrowserFont font;
    std::unique_ptr<BrowserScreen> screen = std::make_unique<BrowserScreen>();

    void SetUp() override {
        std::vector<uint8_t> file = test_font_file();
        ASSERT_EQ(browser_font_load(file.data(), file.size(), &font), 253);  // only 00h, ' ' and 'A'
        reset(3);
    }

    void reset(int mode) {
        browser_screen_reset(screen.get(), &font, mode);
        screen->cursor_start = 0x20;  // hidden unless a test shows it
        browser_screen_render(screen.get(), true, true);
    }

    void put(int row, int col, uint8_t ch, uint8_t attribute) {
        screen->memory[(row * BROWSER_COLUMNS + col) * 2] = ch;
        screen->memory[(row * BROWSER_COLUMNS + col) * 2 + 1] = attribute;
    }

    // The cell's pixels as rows of 8 colours.
    std::vector<std::vector<uint32_t>> cell(int row, int col) {
        std::vector<std::vector<uint32_t>> out(GLYPH_HEIGHT);
        for (int y = 0; y < GLYPH_HEIGHT; y++)
            for (int x = 0; x < GLYPH_WIDTH; x++)
                out[y].push_back(browser_screen_pixel(screen.get(), col * GLYPH_WIDTH + x, row * GLYPH_HEIGHT + y));
        return out;
    }

    // What 'A' looks like in fg on bg, optionally with rows from `solid` on in fg.
    std::vector<std::vector<uint32_t>> glyph_a(uint32_t fg, uint32_t bg, int solid_from = GLYPH_HEIGHT,
                                               int solid_to = GLYPH_HEIGHT) {
        std::vector<std::vector<uint32_t>> out(GLYPH_HEIGHT);
        for (int y = 0; y < GLYPH_HEIGHT; y++) {
            uint8_t bits = y >= solid_from && y < solid_to ? 0xFF : font.rows[0x41][y];
            for (int x = 0; x < GLYPH_WIDTH; x++) out[y].push_back(bits & (0x80 >> x) ? fg : bg);
        }
        return out;
    }

    static std::vector<std::vector<uint32_t>> solid(uint32_t colour) {
        return std::vector<std::vector<uint32_t>>(GLYPH_HEIGHT, std::vector<uint32_t>(GLYPH_WIDTH, colour));
    }
};

TEST_F(BrowserScreenTest, GlyphsInTheSixteenColours) {
    put(0, 0, 'A', 0x1E);  // yellow on blue
    put(24, 79, 'A', 0x4F);
    put(12, 40, 'A', 0x80 | 0x47);  // blinking grey on red
    browser_screen_render(screen.get(), true, true);
    EXPECT_EQ(cell(0, 0), glyph_a(YELLOW, BLUE));
    EXPECT_EQ(cell(24, 79), glyph_a(WHITE, RED));
    EXPECT_EQ(cell(12, 40), glyph_a(GREY, RED));
    // The other phase of blink: the background alone.
    browser_screen_render(screen.get(), false, true);
    EXPECT_EQ(cell(12, 40), solid(RED));
    EXPECT_EQ(cell(0, 0), glyph_a(YELLOW, BLUE));
    // A brown of the colour adapter, not a dark yellow.
    put(1, 1, ' ', 0x60);
    browser_screen_render(screen.get(), true, true);
    EXPECT_EQ(cell(1, 1), solid(0xAA5500));
}

TEST_F(BrowserScreenTest, TheMonochromeDisplaysAttributes) {
    reset(7);
    struct Case {
        uint8_t attribute;
        std::vector<std::vector<uint32_t>> look;
    } cases[] = {
        {0x07, glyph_a(GREY, BLACK)},
        {0x0F, glyph_a(WHITE, BLACK)},
        {0x1F, glyph_a(WHITE, BLACK)},  // a background colour counts for nothing
        {0x70, glyph_a(BLACK, GREY)},
        {0x01, glyph_a(GREY, BLACK, 14, 15)},
        {0x09, glyph_a(WHITE, BLACK, 14, 15)},
        {0x00, solid(BLACK)},
        {0x08, solid(BLACK)},
        {0x80, solid(BLACK)},
        {0x88, solid(BLACK)},
    };
    int col = 0;
    for (const Case& c : cases) put(3, col++, 'A', c.attribute);
    browser_screen_render(screen.get(), true, true);
    col = 0;
    for (const Case& c : cases) EXPECT_EQ(cell(3, col++), c.look) << std::hex << int(c.attribute);
    // Blink: 87h shows in one phase only, F0h keeps its reverse background.
    put(4, 0, 'A', 0x87);
    put(4, 1, 'A', 0xF0);
    browser_screen_render(screen.get(), false, true);
    EXPECT_EQ(cell(4, 0), solid(BLACK));
    EXPECT_EQ(cell(4, 1), solid(GREY));
}

TEST_F(BrowserScreenTest, CursorShapesAndBlink) {
    put(5, 6, 'A', 0x1E);
    struct Case {
        int mode;
        uint8_t start, end;
        int first, last;  // rows covered, or -1 for none
    } cases[] = {
        {3, 6, 7, 14, 15},         // the colour display's underline
        {3, 0, 7, 0, 15},          // a block
        {3, 2, 7, 0, 15},          // most of the cell: a block
        {3, 4, 7, 14, 15},         // half: an underline
        {7, 11, 12, 14, 15},       // the monochrome display's underline
        {7, 0, 13, 0, 15},         // its block
        {3, 0x20 | 6, 7, -1, -1},  // hidden
        {3, 7, 6, 14, 15},         // start after end: an underline
    };
    for (const Case& c : cases) {
        reset(c.mode);
        put(5, 6, 'A', 0x1E);
        screen->cursor_row = 5;
        screen->cursor_col = 6;
        screen->cursor_start = c.start;
        screen->cursor_end = c.end;
        browser_screen_render(screen.get(), true, true);
        uint32_t fg = c.mode == 7 ? WHITE : YELLOW, bg = c.mode == 7 ? BLACK : BLUE;
        EXPECT_EQ(cell(5, 6), c.first < 0 ? glyph_a(fg, bg) : glyph_a(fg, bg, c.first, c.last + 1))
            << c.mode << " " << int(c.start) << "-" << int(c.end);
        EXPECT_EQ(browser_screen_blinks(screen.get()), c.first >= 0);
        // The cursor's off phase shows the cell as it is.
        browser_screen_render(screen.get(), true, false);
        EXPECT_EQ(cell(5, 6), glyph_a(fg, bg));
    }
    // A cursor off the screen is not drawn and does not blink.
    reset(3);
    screen->cursor_start = 6;
    screen->cursor_row = 25;
    EXPECT_FALSE(browser_screen_blinks(screen.get()));
}

TEST_F(BrowserScreenTest, OnlyWhatChangedIsDrawn) {
    BrowserRect r = browser_screen_render(screen.get(), true, true);
    EXPECT_EQ(r.width, 0);
    put(2, 3, 'A', 0x07);
    put(4, 10, 'A', 0x07);
    r = browser_screen_render(screen.get(), true, true);
    EXPECT_TRUE(r.content);
    EXPECT_EQ(r.x, 3 * GLYPH_WIDTH);
    EXPECT_EQ(r.y, 2 * GLYPH_HEIGHT);
    EXPECT_EQ(r.width, 8 * GLYPH_WIDTH);
    EXPECT_EQ(r.height, 3 * GLYPH_HEIGHT);
    // A blinking cell is drawn again when the phase changes; it is no content.
    put(20, 0, 'A', 0x87);
    browser_screen_render(screen.get(), true, true);
    r = browser_screen_render(screen.get(), false, true);
    EXPECT_FALSE(r.content);
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.y, 20 * GLYPH_HEIGHT);
    EXPECT_EQ(r.width, GLYPH_WIDTH);
    EXPECT_TRUE(browser_screen_blinks(screen.get()));
    // The cursor moving draws the cell it left and the cell it reached.
    screen->cursor_start = 6;
    screen->cursor_row = 1;
    screen->cursor_col = 1;
    browser_screen_render(screen.get(), false, true);
    screen->cursor_col = 2;
    r = browser_screen_render(screen.get(), false, true);
    EXPECT_EQ(r.x, GLYPH_WIDTH);
    EXPECT_EQ(r.width, 2 * GLYPH_WIDTH);
    EXPECT_FALSE(r.content);
}

TEST(BrowserFont, AFileThatIsNoFontIsRefused) {
    BrowserFont font;
    uint8_t bytes[FONT_RECORD_BYTES * 2 + 1] = {};
    EXPECT_EQ(browser_font_load(bytes, 0, &font), -1);
    EXPECT_EQ(browser_font_load(bytes, sizeof bytes, &font), -1);
    // No glyph for anything: every character shows the box.
    EXPECT_EQ(browser_font_load(bytes, FONT_RECORD_BYTES, &font), 256);  // a glyph for U+0000, which no character is
    EXPECT_FALSE(font.present[0x41]);
    uint8_t blank[GLYPH_HEIGHT] = {};
    EXPECT_NE(std::memcmp(font.rows[0x41], blank, GLYPH_HEIGHT), 0);
}

// The page's font, made from the console font as the build for the web makes
// it, has a glyph for every character of code page 437, 00h a blank.
TEST(BrowserFont, ThePagesFontHasEveryCharacter) {
    FILE* f = std::fopen(PAGE_FONT_FILE, "rb");
    ASSERT_NE(f, nullptr) << PAGE_FONT_FILE;
    std::vector<uint8_t> bytes(65536);
    size_t n = std::fread(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    BrowserFont font;
    ASSERT_EQ(browser_font_load(bytes.data(), n, &font), 0);
    for (int c = 0; c < 256; c++) EXPECT_TRUE(font.present[c]) << c;
    uint8_t blank[GLYPH_HEIGHT] = {};
    EXPECT_EQ(std::memcmp(font.rows[0], blank, GLYPH_HEIGHT), 0);
    EXPECT_EQ(std::memcmp(font.rows[0x20], blank, GLYPH_HEIGHT), 0);
    EXPECT_NE(std::memcmp(font.rows[0x01], blank, GLYPH_HEIGHT), 0);  // the smiley
    EXPECT_NE(std::memcmp(font.rows[0xDB], font.rows[0xB0], GLYPH_HEIGHT), 0);
    for (int y = 0; y < GLYPH_HEIGHT; y++) EXPECT_EQ(font.rows[0xDB][y], 0xFF);  // the full block
}

}  // namespace
