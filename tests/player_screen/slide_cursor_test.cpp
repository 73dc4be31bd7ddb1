// The hardware cursor a slide asks for, as compose_slide sets it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fake_machine.h"
#include "compose_slide.h"
#include "show_records.h"

namespace {

struct Fixture {
    CellPool pool;
    ShowData show;
    ScreenState screen;
    ScreenBuffer frame;
};

void set_up(Fixture* f) {
    pool_setup(&f->pool, 64);
    show_data_reset(&f->show);
    screen_state_reset(&f->screen);
}

// A slide whose item list is only its SlideProperties.
CellHandle slide_with_cursor(Fixture* f, uint16_t flag, uint8_t standard, uint8_t shape, uint8_t row, uint8_t col) {
    CellHandle slide = cell_alloc(&f->pool), props = cell_alloc(&f->pool);
    std::memset(cell_data(&f->pool, slide), 0, CELL_BYTES);
    uint8_t* p = cell_data(&f->pool, props);
    std::memset(p, 0, CELL_BYTES);
    put_le16(p + PROPERTIES_CURSOR, flag);
    p[PROPERTIES_STANDARD] = standard;
    p[PROPERTIES_SHAPE] = shape;
    p[PROPERTIES_ROW] = row;
    p[PROPERTIES_COLUMN] = col;
    put_le16(cell_data(&f->pool, slide) + SLIDE_ITEMS, props);
    return slide;
}

std::vector<std::string> compose(Fixture* f, CellHandle slide) {
    FakePc& pc = fake_pc_install();
    compose_slide(&f->screen, &f->pool, &f->show, slide, &f->frame);
    return pc.events;
}

using Events = std::vector<std::string>;

TEST(SlideCursor, ShapesPlacesAndHides) {
    Fixture f;
    set_up(&f);
    CellHandle own = slide_with_cursor(&f, 1, 0, 0x0C, 3, 4);
    CellHandle standard = slide_with_cursor(&f, 1, 1, 0x05, 5, 6);
    CellHandle standard_same_byte = slide_with_cursor(&f, 1, 1, 0x0C, 7, 8);
    CellHandle hidden = slide_with_cursor(&f, 0, 0, 0, 0, 0);
    CellHandle no_list = cell_alloc(&f.pool);
    std::memset(cell_data(&f.pool, no_list), 0, CELL_BYTES);

    EXPECT_EQ(compose(&f, own), (Events{"shape 0 12", "cursor 3 4"}));
    EXPECT_EQ(compose(&f, own), (Events{"cursor 3 4"}));  // shown with that shape already
    // The display's standard shape (67h on colour), whatever byte 3 says; it is
    // set again each time, as byte 3 is not the shape applied (0).
    EXPECT_EQ(compose(&f, standard), (Events{"shape 6 7", "cursor 5 6"}));
    EXPECT_EQ(compose(&f, standard), (Events{"shape 6 7", "cursor 5 6"}));
    EXPECT_EQ(compose(&f, no_list), Events{});  // no item list: left as it was
    EXPECT_EQ(compose(&f, hidden), (Events{"shape 63 15"}));
    EXPECT_EQ(compose(&f, hidden), Events{});  // hidden already
    f.screen.default_cursor_shape = 0xBC;      // the monochrome display's
    EXPECT_EQ(compose(&f, standard), (Events{"shape 11 12", "cursor 5 6"}));
    // The test is on byte 3 alone: after a slide of shape 0Ch, a slide that asks
    // for the standard shape with 0Ch in byte 3 keeps the shape shown.
    EXPECT_EQ(compose(&f, own), (Events{"shape 0 12", "cursor 3 4"}));
    EXPECT_EQ(compose(&f, standard_same_byte), (Events{"cursor 7 8"}));
}

}  // namespace
