// Composing slides against a plain reference: every move of an overlay,
// and random item lists (moves, type-in text and placeholders anywhere, the
// own screen in any place), frame for frame.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "fake_machine.h"
#include "compose_slide.h"
#include "show_records.h"
#include "show_builder.h"

namespace {

// Builds slides from item lists with build_frame and compares each frame, byte for byte, with one
// drawn by a slow, simple reference. set_up makes one slide with its own screen and two overlays;
// expect_composed attaches a list, composes, frees the list and compares. One test sweeps an
// overlay across and off the screen, the other mixes random items. Seeds are fixed, so a failing
// case comes back on the next run.
const char PLACEHOLDER[] = "TYPE-IN BUFFER/";

// A screen of letters in a few colours, with transparent holes (zero
// characters, zero attributes, each on its own).
ScreenBuffer holey_screen(uint32_t seed) {
    std::mt19937 random(seed);
    ScreenBuffer s;
    for (int i = 0; i < SCREEN_CELLS; ++i) {
        uint32_t r = random();
        // Remainders by 5 and 7 make the holes independent: r = 10 clears only the character, r =
        // 7 only the attribute, r = 35 both. Other attributes run from 0x10 to 0x6F and so are not
        // zero by accident.
        s.bytes[2 * i] = r % 5 == 0 ? 0 : static_cast<uint8_t>('A' + r % 26);
        s.bytes[2 * i + 1] = r % 7 == 0 ? 0 : static_cast<uint8_t>(0x10 + r % 0x60);
    }
    return s;
}

struct Slides {
    CellPool pool;
    ShowData show;
    ScreenState screen;
    ScreenBuffer own, overlay[2];
    CellHandle current, others[2];
};

void set_up(Slides* s) {
    // The pool must be ready before make_slide takes cells from it.
    pool_setup(&s->pool, 1024);
    show_data_reset(&s->show);
    screen_state_reset(&s->screen);
    s->own = holey_screen(1);
    for (int k = 0; k < 2; ++k) {
        s->overlay[k] = holey_screen(10 + k);
        s->others[k] = make_slide(&s->pool, s->overlay[k]);
    }
    s->current = make_slide(&s->pool, s->own);
    s->show.current_slide = s->current;
    s->show.slide_screen = s->own;
    s->show.draw_items = 1;
    s->show.fill_char = 0xB1;
    s->show.fill_attribute = 0x17;
}

void put_char(ScreenBuffer* f, int row, int col, uint8_t ch) {
    // Text replaces the character only; the attribute beneath it stays. Positions off the screen
    // are dropped, not wrapped.
    if (row >= 0 && row < SCREEN_ROWS && col >= 0 && col < SCREEN_COLUMNS) f->bytes[2 * (row * 80 + col)] = ch;
}

// The frame the items should give, by the plainest means.
ScreenBuffer reference(const Slides& s, const std::vector<BuiltItem>& items) {
    ScreenBuffer f;
    for (int i = 0; i < SCREEN_CELLS; ++i) {
        f.bytes[2 * i] = s.show.fill_char;
        f.bytes[2 * i + 1] = s.show.fill_attribute;
    }
    auto over = [&f](const ScreenBuffer& src, int dr, int dc) {
        for (int r = 0; r < SCREEN_ROWS; ++r)
            for (int c = 0; c < SCREEN_COLUMNS; ++c) {
                // Works back from the frame cell to its source: with dr = -3, frame row 0 shows
                // source row 3, and rows 22 to 24 have no source and keep what they had.
                int sr = r - dr, sc = c - dc;
                if (sr < 0 || sr >= SCREEN_ROWS || sc < 0 || sc >= SCREEN_COLUMNS) continue;
                for (int j = 0; j < 2; ++j) {
                    uint8_t v = src.bytes[2 * (sr * 80 + sc) + j];
                    // A zero byte is transparent, tested separately for character and attribute.
                    if (v) f.bytes[2 * (r * 80 + c) + j] = v;
                }
            }
    };
    bool own = false;
    for (const BuiltItem& item : items) {
        if (item.kind == 2) {
            over(s.own, 0, 0);
            own = true;
        } else if (item.kind == 3) {
            for (int k = 0; k < s.show.typein_length; ++k) put_char(&f, item.row, item.col + k, s.show.typein_text[k]);
        } else if (item.kind == 4) {
            // The pattern counts from the item's column even when that is off the screen: at
            // column -5, screen column 0 shows index 5, the 'I'.
            for (int c = item.col; c < SCREEN_COLUMNS; ++c)
                put_char(&f, item.row, c, static_cast<uint8_t>(PLACEHOLDER[(c - item.col) % 15]));
        } else if (item.kind == s.others[0] || item.kind == s.others[1]) {
            // The comparison gives 0 or 1, the overlay's index. Kind 0 matches no branch and draws
            // nothing.
            over(s.overlay[item.kind == s.others[1]], item.row, item.col);
        }
    }
    // A list without the own screen still gets it, on top of everything else.
    if (!own) over(s.own, 0, 0);
    return f;
}

void expect_composed(Slides* s, const std::vector<BuiltItem>& items, const char* what) {
    // A fresh item list each time, given back afterwards.
    give_items(&s->pool, s->current, 0, 0, 0, items);
    MessageState message;
    message_state_reset(&message);
    build_frame(&s->screen, &s->pool, &s->show, &message);
    // Freed before the comparison, which may return early; the pool has to last for thousands of
    // lists.
    chain_free(&s->pool, get_le16(cell_data(&s->pool, s->current) + SLIDE_ITEMS));
    ScreenBuffer want = reference(*s, items);
    // ASSERT leaves only this helper, so callers check HasFatalFailure to stop their own loops.
    for (int i = 0; i < SCREEN_BYTES; ++i)
        ASSERT_EQ(s->screen.frame.bytes[i], want.bytes[i])
            << what << ": row " << i / 160 << " column " << i % 160 / 2 << (i % 2 ? " attribute" : " character");
}

TEST(Compose, EveryMoveOfAnOverlay) {
    fake_pc_install();
    static Slides s;
    set_up(&s);
    // The range goes past 25 rows and 80 columns, so it includes moves that leave nothing of the
    // overlay visible.
    for (int dr = -27; dr <= 27; ++dr)
        for (int dc = -82; dc <= 82; dc += (dc > -78 && dc < 78 ? 1 : 2)) {
            std::string what = std::to_string(dr) + "," + std::to_string(dc);
            expect_composed(&s, {{2, 0, 0}, {s.others[0], dr, dc}}, what.c_str());
            if (HasFatalFailure()) return;
        }
    // The ends of a signed byte, the farthest an item can be placed.
    for (int dr : {-128, 127})
        for (int dc : {-128, 127}) expect_composed(&s, {{s.others[1], dr, dc}}, "far off");
}

TEST(Compose, RandomItemLists) {
    fake_pc_install();
    static Slides s;
    set_up(&s);
    std::mt19937 random(2024);
    for (int round = 0; round < 3000; ++round) {
        s.show.typein_length = static_cast<uint16_t>(random() % 81);
        for (int k = 0; k < 80; ++k) s.show.typein_text[k] = static_cast<uint8_t>('a' + random() % 26);
        std::vector<BuiltItem> items;
        int count = 1 + static_cast<int>(random() % 6);
        for (int i = 0; i < count; ++i) {
            int kind = static_cast<int>(random() % 6);
            // Rows and columns anywhere a signed byte reaches, most near the screen.
            int row = random() % 4 == 0 ? static_cast<int>(random() % 256) - 128 : static_cast<int>(random() % 31) - 3;
            int col = random() % 4 == 0 ? static_cast<int>(random() % 256) - 128 : static_cast<int>(random() % 90) - 5;
            // Kinds 0 and 1 become 2 and 3, kind 2 becomes 3, kind 3 becomes 4, and 4 and 5 pick
            // an overlay. Type-in text is thus twice as likely as a placeholder.
            uint16_t k = kind <= 1 ? static_cast<uint16_t>(kind + 2) : kind <= 3 ? 4 - (kind == 2) : s.others[kind - 4];
            // Dropping half of the own screens makes lists without one common, which exercises the
            // rule that it is then drawn last.
            if (kind == 0 && random() % 2) k = 0;  // nothing
            items.push_back({k, row, col});
        }
        std::string what = "round " + std::to_string(round);
        expect_composed(&s, items, what.c_str());
        if (HasFatalFailure()) return;
    }
}

}  // namespace
