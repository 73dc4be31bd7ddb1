// The panel of the full-screen editor and the keys of one entry.
#include "comment_editor.h"

#include <cstring>

#include "listing.h"
#include "nq_run.h"
#include "utillib/console.h"
#include "utillib/frame.h"
#include "utillib/keyboard.h"

namespace {

// The directory, the entry name and the edit field all start at this column; 65 cells from column
// 14 end at column 78, inside the side line at 80.
constexpr int FIELD_COL = 14;
constexpr int FIELD_WIDTH = 65;
// The offset keeps the extended code 0x44 apart from the plain character 0x44, a typed "D".
constexpr int KEY_F10 = EXTENDED_KEY + 0x44;

struct BoxChars {
    char top_left, top_right, bottom_left, bottom_right, horizontal, vertical;
};

const BoxChars BIOS_BOX = {'\xC9', '\xBB', '\xC8', '\xBC', '\xCD', '\xBA'};
const BoxChars ASCII_BOX = {'+', '+', '+', '+', '-', '|'};

void put_piece(NqRun& nq, int row, int col, const char* text) {
    set_position(nq.screen, row, col);
    text_at(nq, text);
}

void fill_piece(NqRun& nq, int row, int col, char c, int count) {
    set_position(nq.screen, row, col);
    fill_at(nq, c, count);
}

// The panel takes six rows, box_top to box_top + 5, and columns 1 to 80; the horizontals cover
// columns 2 to 79 and leave both ends to the corners.
void draw_box(NqRun& nq) {
    const BoxChars& box = nq.settings.ascii_screen ? ASCII_BOX : BIOS_BOX;
    find_screen_row(nq);
    int top = nq.screen.box_top;
    int bottom = top + 5;
    // The top and bottom lines, the sides, then the corners.
    fill_piece(nq, top, 2, box.horizontal, 78);
    fill_piece(nq, bottom, 2, box.horizontal, 78);
    for (int row = top + 1; row < bottom; ++row) {
        fill_piece(nq, row, 1, box.vertical, 1);
        fill_piece(nq, row, 80, box.vertical, 1);
    }
    fill_piece(nq, top, 1, box.top_left, 1);
    fill_piece(nq, top, 80, box.top_right, 1);
    fill_piece(nq, bottom, 1, box.bottom_left, 1);
    fill_piece(nq, bottom, 80, box.bottom_right, 1);

    put_piece(nq, top + 1, 3, "Directory:");
    put_piece(nq, top + 3, 5, "Comment:");
    put_piece(nq, top + 4, 32, "Press ");
    nq.screen.current_attr = BRIGHT_WHITE_ATTR;
    text_at(nq, "Esc");
    text_at(nq, " to quit");
    // Later entries find the panel drawn and rewrite only what changes inside it.
    nq.editor.box_drawn = true;
}

// Draws the field and gives the screen column of its cursor.
int edit_field(NqRun& nq, FieldEdit* field, int key) {
    if (apply_field_key(field, key) == FieldResult::Bell) put_char('\a');
    draw_field(nq, field->col, field->row, field->width, field->text + field->scroll);
    // The cursor counts from the start of the text, the scroll is the first character shown:
    // cursor 5, scroll 0 and column 14 give column 19.
    return field->cursor - field->scroll + field->col;
}

void place_cursor(NqRun& nq, int key) {
    int col = edit_field(nq, &nq.editor.field, key);
    goto_row_col(nq, nq.editor.field.row, col);
}

// The text being edited is dropped; comments accepted with Enter are on disk already. Clearing
// open before the close makes abandon_comment_file leave this table alone, and a file without
// records is deleted once closed.
[[noreturn]] void quit_editor(NqRun& nq) {
    CommentTable& comments = nq.comments;
    comments.open = false;
    if (close_handle(comments.handle) != DosError::ok) stop_on_file_error(comments.path, FileOperation::Closing);
    if (comments.record_count == 0) delete_comment_file(comments, false);
    write_summary(nq.settings);
    exit_program();
}

}  // namespace

void edit_entry_comment(NqRun& nq, const char* dir, const char* shown_name, const FindData& entry) {
    EditorState& editor = nq.editor;
    if (!editor.box_drawn) draw_box(nq);
    int top = nq.screen.box_top;

    // Blanks first, so that a shorter directory leaves no tail of the one before.
    fill_piece(nq, top + 1, FIELD_COL, ' ', 65);
    put_piece(nq, top + 1, FIELD_COL, dir);
    // Both labels are ten characters long, so either one fully covers the other.
    put_piece(nq, top + 2, 3, (entry.attribute & DOS_ATTR_DIRECTORY) ? "Dir. name:" : "File name:");
    fill_piece(nq, top + 2, FIELD_COL, ' ', 12);
    put_piece(nq, top + 2, FIELD_COL, shown_name);

    FieldEdit& field = editor.field;
    field.col = FIELD_COL;
    field.row = static_cast<int16_t>(top + 3);
    field.width = FIELD_WIDTH;
    // The field edits editor.text itself, hence the separate copy for the comparison after Enter.
    field.text = editor.text;
    field.max_len = COMMENT_CHARS;
    field.scroll = 0;
    int slot = find_comment(nq.comments, entry.name);
    if (slot >= 0) {
        std::memcpy(editor.text, record_comment(nq.comments, slot), COMMENT_BYTES);
        // A stored comment may fill all its 65 bytes without a terminator, which strlen needs.
        editor.text[COMMENT_CHARS] = '\0';
        field.cursor = static_cast<int16_t>(std::strlen(editor.text));
    } else {
        editor.text[0] = '\0';
        field.cursor = 0;
    }
    std::memcpy(editor.shown_copy, editor.text, sizeof editor.text);

    place_cursor(nq, FIELD_NO_KEY);
    bool other_key = false;
    for (;;) {
        Key key = read_line_key();
        int code = key.extended ? EXTENDED_KEY + key.code : key.code;
        if (code == KEY_CTRL_C || code == KEY_ESC || code == KEY_F10) quit_editor(nq);
        if (code == KEY_ENTER) break;
        other_key = true;
        place_cursor(nq, code);
    }
    // Edits that end in the text first shown count as no change: nothing is written.
    if (!other_key || std::strcmp(editor.text, editor.shown_copy) == 0) return;
    store_comment(nq.comments, entry.name, editor.text);
    // Reached only after a successful store, since a failed write ends the run inside
    // store_comment.
    ++nq.settings.entry_count;
}
