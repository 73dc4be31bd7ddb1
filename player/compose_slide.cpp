/*
 * Builds the picture of a slide in layers, each drawn over what is already in the frame.
 * build_frame lays the fill, compose_slide adds the slide's items in list order, and the message
 * box goes on last. A zero byte in the slide's own screen lets the layer below show through, so
 * the order decides what is seen. The cursor is set on the machine during the same pass, and
 * ScreenState remembers what was last applied.
 */
#include "compose_slide.h"

#include "platform/machine.h"
#include "packed_plane.h"
#include "show_records.h"

namespace {

// Item kinds below the slide references.
enum : uint16_t {
    ITEM_OWN_SCREEN = 2,
    ITEM_TYPEIN = 3,
    ITEM_PLACEHOLDER = 4,
    // A kind from here up is the handle of another slide's cell. The far heap's first block begins
    // at offset 64 + 16 = 80, which is handle 5, so no handle clashes with the codes above.
    ITEM_FIRST_SLIDE = 5,
};

// No list in a show loaded from a file can be longer than the pool has
// cells; the walk stops there whatever the links say.
constexpr uint32_t MAX_LIST_RECORDS = 0x10000;

const char PLACEHOLDER[] = "TYPE-IN BUFFER/";
constexpr int PLACEHOLDER_CHARS = sizeof PLACEHOLDER - 1;

void hide_cursor() { machine()->set_cursor_shape(0x3F, 0x0F); }

// The cursor of a slide with an item list, from its SlideProperties.
void apply_slide_cursor(ScreenState* s, const uint8_t* properties) {
    Machine* pc = machine();
    if (get_le16(properties + PROPERTIES_CURSOR) == 0) {
        if (s->cursor_shown) {
            s->cursor_shown = false;
            hide_cursor();
        }
        return;
    }
    uint8_t shape = properties[PROPERTIES_SHAPE];
    // The shape is set again only when the cursor was hidden or the slide's shape differs from the
    // remembered one. The standard shape is remembered as 0, so a later slide with a nonzero shape
    // of its own counts as a change.
    if (!(s->cursor_shown && shape == s->applied_shape)) {
        uint8_t use;
        if (properties[PROPERTIES_STANDARD] != 0) {
            use = s->default_cursor_shape;
            s->applied_shape = 0;
        } else {
            use = shape;
            s->applied_shape = shape;
        }
        // The shape byte holds two numbers of four bits: 0x67 gives 6 and 7.
        pc->set_cursor_shape(use >> 4, use & 0x0F);
    }
    s->cursor_shown = true;
    pc->set_cursor(properties[PROPERTIES_ROW], properties[PROPERTIES_COLUMN]);
}

// A screen cell is two bytes, the character first. On 80 columns, row 1, column 2 is byte 2 * (80
// + 2) = 164. The caller must have checked row and column.
uint8_t* char_at(ScreenBuffer* frame, int row, int column) {
    return frame->bytes + 2 * (row * SCREEN_COLUMNS + column);
}

void draw_typein(const ShowData* show, int row, int column, bool cursor_on, ScreenBuffer* frame) {
    int length = show->typein_length > TYPEIN_CHARS ? TYPEIN_CHARS : show->typein_length;
    // Only character bytes are written, so the text takes the colours already there. A negative
    // column cuts the text on the left: at -3 the first character shown is typein_text[3].
    if (row >= 0 && row < SCREEN_ROWS)
        for (int k = column; k < column + length && k < SCREEN_COLUMNS; ++k)
            if (k >= 0) *char_at(frame, row, k) = show->typein_text[k - column];
    if (cursor_on) {
        // The cursor stands just after the text, or in the last column when the text reaches or
        // passes the edge.
        int at = column + length;
        machine()->set_cursor(row, at > SCREEN_COLUMNS - 1 ? SCREEN_COLUMNS - 1 : at);
    }
}

void draw_placeholder(int row, int column, ScreenBuffer* frame) {
    if (row < 0 || row >= SCREEN_ROWS) return;
    // The text repeats up to the right edge, counted from `column`: starting at 70 of 80 columns
    // it shows "TYPE-IN BU".
    for (int k = column; k < SCREEN_COLUMNS; ++k)
        if (k >= 0) *char_at(frame, row, k) = static_cast<uint8_t>(PLACEHOLDER[(k - column) % PLACEHOLDER_CHARS]);
}

// Another slide's screen moved by (dr, dc) and clipped to the screen.
void draw_overlay(const CellPool* pool, CellHandle slide, int dr, int dc, ScreenBuffer* frame) {
    // A shift by a whole screen or more leaves nothing to see; refusing it here keeps width and
    // height below at 1 or more.
    if (slide == 0 || dr <= -SCREEN_ROWS || dr >= SCREEN_ROWS || dc <= -SCREEN_COLUMNS || dc >= SCREEN_COLUMNS) return;
    int across = dc < 0 ? -dc : 0;
    int right = dc > 0 ? dc : 0;
    int skip, start, height;
    // `skip` counts the source cells before the visible part, `start` the frame cells before it.
    // On 80 x 25, dr = -2 and dc = 5 give skip 160, start 5, height 23, width 75; dr = 3 and dc =
    // -4 give skip 4, start 240, height 22, width 76.
    if (dr < 0) {
        skip = SCREEN_COLUMNS * -dr + across;
        start = right;
        height = SCREEN_ROWS + dr;
    } else {
        skip = across;
        start = SCREEN_COLUMNS * dr + right;
        height = SCREEN_ROWS - dr;
    }
    int width = SCREEN_COLUMNS - (dc < 0 ? -dc : dc);
    const uint8_t* record = cell_data(pool, slide);
    auto s = static_cast<uint16_t>(skip), at = static_cast<uint16_t>(start);
    auto w = static_cast<uint16_t>(width), h = static_cast<uint16_t>(height);
    unpack_plane(pool, get_le16(record + SLIDE_CHARACTERS), character_plane(frame), s, at, w, h);
    unpack_plane(pool, get_le16(record + SLIDE_ATTRIBUTES), attribute_plane(frame), s, at, w, h);
}

}  // namespace

// Each byte is decided alone, so a character whose attribute is 0 appears in the colours that were
// under it.
void copy_transparent(ScreenBuffer* dest, const ScreenBuffer* source) {
    uint8_t* d = dest->bytes;
    const uint8_t* s = source->bytes;
    for (int i = 0; i < SCREEN_BYTES; ++i) d[i] = s[i] != 0 ? s[i] : d[i];
}

void compose_slide(ScreenState* screen, const CellPool* pool, const ShowData* show, CellHandle slide,
                   ScreenBuffer* frame) {
    CellHandle list = slide != 0 ? get_le16(cell_data(pool, slide) + SLIDE_ITEMS) : 0;
    bool own_drawn = false;
    if (list != 0) {
        // The first record of the list is not an item but the slide's properties; the items begin
        // at its link.
        const uint8_t* properties = cell_data(pool, list);
        bool cursor_on = get_le16(properties + PROPERTIES_CURSOR) != 0;
        apply_slide_cursor(screen, properties);
        if (show->draw_items != 0) {
            // The count ends the walk when damaged links form a loop.
            uint32_t walked = 0;
            for (CellHandle item = cell_link(pool, list); item != 0 && walked < MAX_LIST_RECORDS;
                 item = cell_link(pool, item), ++walked) {
                const uint8_t* record = cell_data(pool, item);
                uint16_t kind = get_le16(record + ITEM_KIND);
                // Positions are signed bytes, so 0xFE is -2 and an item may begin above or left of
                // the screen.
                int row = static_cast<int8_t>(record[ITEM_ROW]);
                int column = static_cast<int8_t>(record[ITEM_COLUMN]);
                if (kind == ITEM_OWN_SCREEN) {
                    copy_transparent(frame, &show->slide_screen);
                    own_drawn = true;
                } else if (kind == ITEM_TYPEIN) {
                    draw_typein(show, row, column, cursor_on, frame);
                } else if (kind == ITEM_PLACEHOLDER) {
                    draw_placeholder(row, column, frame);
                } else if (kind >= ITEM_FIRST_SLIDE) {
                    // The loader has turned the stored reference into the
                    // slide's handle (0 when it named none).
                    draw_overlay(pool, kind, row, column, frame);
                }
            }
        }
    }
    // A slide whose items did not place its own screen, or that has no items, gets it here on top.
    if (!own_drawn) copy_transparent(frame, &show->slide_screen);
}

void build_frame(ScreenState* screen, const CellPool* pool, const ShowData* show, const MessageState* message) {
    uint8_t* bytes = screen->frame.bytes;
    // Every cell is filled first, since a zero byte in the slide keeps what lies below it and
    // would otherwise show the previous frame.
    for (int i = 0; i < SCREEN_BYTES; i += 2) {
        bytes[i] = show->fill_char;
        bytes[i + 1] = show->fill_attribute;
    }
    compose_slide(screen, pool, show, show->current_slide, &screen->frame);
    draw_message_box(message, &screen->frame);
}
