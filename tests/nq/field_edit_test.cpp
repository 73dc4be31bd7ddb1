// The keys of the comment editor's field: cursor moves, word keys,
// deletions, insertion at the 65-character limit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "field_edit.h"

namespace {

// Feeds key codes to apply_field_key and checks the text, the cursor and the scroll position it
// leaves. The table cases build a fresh Field, apply their keys in order and compare only the
// final state; two further tests look at the result code at the length limit and at a field
// narrower than its text. FieldEdit works on a text buffer that its user owns, so the buffer has
// to outlive the edit record. Extended keys are EXTENDED_KEY plus a scan code, while control keys
// are plain codes, the letter's place in the alphabet: Ctrl-S is 19.
constexpr int LEFT = EXTENDED_KEY + 0x4B, RIGHT = EXTENDED_KEY + 0x4D, HOME = EXTENDED_KEY + 0x47;
constexpr int END = EXTENDED_KEY + 0x4F, DEL = EXTENDED_KEY + 0x53, CTRL_LEFT = EXTENDED_KEY + 0x73;
constexpr int CTRL_RIGHT = EXTENDED_KEY + 0x74, CTRL_HOME = EXTENDED_KEY + 0x77, CTRL_END = EXTENDED_KEY + 0x75;
constexpr int F1 = EXTENDED_KEY + 0x3B, UP = EXTENDED_KEY + 0x48;

// Holds the buffer and the edit record that points into it. A copied Field would still edit the
// text of the first one, so build it in place.
struct Field {
    // 65 characters and the terminating zero.
    char text[66];
    FieldEdit edit;

    // The start text may have at most 65 characters, or its zero is lost. The cursor is taken as
    // given, so a case can begin with 40 in a text of 3.
    Field(const std::string& start, int cursor) {
        std::memset(text, 0, sizeof text);
        std::memcpy(text, start.data(), start.size());
        // Both 65s matter: the field is as wide as the longest text, which is why the table
        // expects no scrolling.
        edit = FieldEdit{14, 21, 65, text, 65, static_cast<int16_t>(cursor), 0};
    }
};

struct KeyCase {
    const char* what;
    std::string start;
    int cursor;
    // Kept as int, so that 0x82 and 0xFF stay positive and extended keys fit in the same list.
    std::vector<int> keys;
    std::string text_after;
    int cursor_after;
};

class FieldKeys : public ::testing::TestWithParam<KeyCase> {};

// A case's test name from its description: its words run together, each
// begun in upper case, every character but letters and digits left out
// ("Ctrl-S and Left stop at 0" gives CtrlSAndLeftStopAt0).
std::string case_name(const ::testing::TestParamInfo<KeyCase>& info) {
    std::string name;
    bool word_start = true;
    for (const char* p = info.param.what; *p; ++p) {
        char c = *p;
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && !(c >= '0' && c <= '9')) {
            word_start = true;
            continue;
        }
        name += word_start && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        word_start = false;
    }
    return name;
}

TEST_P(FieldKeys, GiveTextAndCursor) {
    const KeyCase& c = GetParam();
    Field field(c.start, c.cursor);
    // The result of each key is dropped here; a bell would go unnoticed in this table.
    for (int key : c.keys) apply_field_key(&field.edit, key);
    EXPECT_EQ(std::string(field.text), c.text_after) << c.what;
    EXPECT_EQ(field.edit.cursor, c.cursor_after) << c.what;
    // Holds even with the cursor at 65, one place past the last character.
    EXPECT_EQ(field.edit.scroll, 0) << c.what;
}

// 26 + 26 + 10 + 3 characters, all different, so that a lost or shifted one shows in a comparison.
const std::string SIXTY_FIVE = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-*";

INSTANTIATE_TEST_SUITE_P(
    Table, FieldKeys,
    ::testing::Values(
        KeyCase{"Ctrl-S and Left stop at 0", "ab", 1, {19, LEFT, LEFT}, "ab", 0},
        KeyCase{"Ctrl-D and Right stop at the end", "ab", 1, {4, RIGHT, RIGHT}, "ab", 2},
        KeyCase{"Ctrl-F from the start stops after the first word", "alpha, beta", 0, {6}, "alpha, beta", 5},
        KeyCase{"Ctrl-Right passes the delimiters, then the word", "alpha, beta", 5, {CTRL_RIGHT}, "alpha, beta", 11},
        KeyCase{"Ctrl-A from the end goes to the start of the last word", "alpha, beta", 11, {1}, "alpha, beta", 7},
        KeyCase{"Ctrl-Left twice reaches the start", "alpha, beta", 11, {CTRL_LEFT, CTRL_LEFT}, "alpha, beta", 0},
        KeyCase{"every delimiter parts words", "a+b,c.d:e<f>g\\h_i|j k", 21, {1}, "a+b,c.d:e<f>g\\h_i|j k", 20},
        KeyCase{"a hyphen is no delimiter", "one-two three", 0, {6}, "one-two three", 7},
        KeyCase{"Home, End, Ctrl-Home, Ctrl-End", "hello", 2, {END, HOME, CTRL_END}, "hello", 5},
        KeyCase{"Ctrl-Home", "hello", 4, {CTRL_HOME}, "hello", 0},
        KeyCase{"Backspace deletes before the cursor", "hello", 5, {8}, "hell", 4},
        KeyCase{"Backspace at 0 does nothing", "hello", 0, {8}, "hello", 0},
        KeyCase{"Ctrl-G deletes at the cursor", "hello", 1, {7}, "hllo", 1},
        KeyCase{"Del at the end does nothing", "hello", 5, {DEL}, "hello", 5},
        KeyCase{"Ctrl-T deletes the delimiters and the next word", "alpha, beta gamma", 5, {20}, "alpha gamma", 5},
        KeyCase{"Ctrl-T at the last word cuts the text", "alpha beta", 6, {20}, "alpha ", 6},
        KeyCase{"Ctrl-W at the end deletes the last word", "alpha, beta", 11, {23}, "alpha, ", 7},
        KeyCase{"Ctrl-Backspace is Ctrl-W", "alpha, beta", 11, {127}, "alpha, ", 7},
        KeyCase{"Ctrl-W inside a word deletes its start", "alpha beta", 8, {23}, "alpha ta", 6},
        KeyCase{"Ctrl-K cuts from the cursor", "alpha beta", 3, {11}, "alp", 3},
        KeyCase{"Ctrl-Y empties the text", "alpha beta", 3, {25}, "", 0},
        KeyCase{"characters are inserted at the cursor", "ac", 1, {'b'}, "abc", 2},
        KeyCase{"bytes above 7Fh are characters", "", 0, {0x82, 0xFF}, "\x82\xFF", 2},
        KeyCase{"other keys change nothing", "abc", 1, {F1, UP, 9, 27, 2}, "abc", 1},
        KeyCase{"a cursor beyond the text is brought back", "abc", 40, {FIELD_NO_KEY}, "abc", 3},
        KeyCase{"inserting in a full text drops its last character",
                SIXTY_FIVE,
                10,
                {'!'},
                SIXTY_FIVE.substr(0, 10) + "!" + SIXTY_FIVE.substr(10, 54),
                11},
        KeyCase{"typing at the end of a full text changes nothing", SIXTY_FIVE, 65, {'!'}, SIXTY_FIVE, 65}),
    case_name);

TEST(FieldBell, SoundsOnlyWhenTheCursorIsAtTheLimit) {
    // The cursors below are positions in a text of exactly 65.
    ASSERT_EQ(SIXTY_FIVE.size(), 65u);
    Field full(SIXTY_FIVE, 65);
    EXPECT_EQ(apply_field_key(&full.edit, 'x'), FieldResult::Bell);
    // The text is just as full, but with the cursor at 64 the 'x' pushes the last character out
    // and takes its place.
    Field middle(SIXTY_FIVE, 64);
    EXPECT_EQ(apply_field_key(&middle.edit, 'x'), FieldResult::Done);
    EXPECT_EQ(std::string(middle.text), SIXTY_FIVE.substr(0, 64) + "x");
    Field short_text("abc", 3);
    EXPECT_EQ(apply_field_key(&short_text.edit, 'x'), FieldResult::Done);
}

TEST(FieldScroll, ANarrowFieldFollowsTheCursor) {
    // The editor's field is as wide as its text and never scrolls; a field
    // narrower than its text keeps the cursor in view.
    char text[66] = {};
    // The 66th byte stays zero and ends the text.
    std::memcpy(text, SIXTY_FIVE.data(), 65);
    FieldEdit edit{1, 1, 20, text, 65, 65, 0};
    // No key is needed to scroll: the cursor at 65 must be the last of 20 columns, 46 to 65.
    apply_field_key(&edit, FIELD_NO_KEY);
    EXPECT_EQ(edit.scroll, 46);
    // 65 - 30 = 35. With scroll 30 the cursor is five columns in, not at the left edge, so the
    // expected value is more than "scroll equals cursor".
    for (int i = 0; i < 30; ++i) apply_field_key(&edit, LEFT);
    EXPECT_EQ(edit.cursor, 35);
    EXPECT_EQ(edit.scroll, 30);
    apply_field_key(&edit, HOME);
    EXPECT_EQ(edit.scroll, 0);
}

}  // namespace
