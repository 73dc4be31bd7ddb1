// 8.3 names: the 11-byte form, the shown name and the search match.
#include <gtest/gtest.h>

#include <cstring>

#include "fat/fat_names.h"

namespace {

TEST(FatNames, MakesTheElevenByteForm) {
    struct {
        const char* component;
        const char* form;  // nullptr: no valid name
    } cases[] = {
        {"README.TXT", "README  TXT"},
        {"readme.txt", "README  TXT"},
        {"A", "A          "},
        {"ABCDEFGH.IJK", "ABCDEFGHIJK"},
        {"NAME.", "NAME       "},
        {"$RX~1!.{}#", "$RX~1!  {}#"},
        {"ABCDEFGHI", nullptr},
        {"A.BCDE", nullptr},
        {"A.B.C", nullptr},
        {"", nullptr},
        {".", nullptr},
        {"..", nullptr},
        {".TXT", nullptr},
        {"A B", nullptr},
        {"A*", nullptr},
        {"A?", nullptr},
        {"A+B", nullptr},
        {"A|B", nullptr},
        {"A\x01", nullptr},
    };
    for (const auto& c : cases) {
        uint8_t form[11];
        bool ok = make_name11(c.component, form);
        EXPECT_EQ(ok, c.form != nullptr) << c.component;
        if (ok && c.form != nullptr) {
            EXPECT_EQ(std::string(reinterpret_cast<char*>(form), 11), c.form) << c.component;
        }
    }
    // A first byte E5h is stored as 05h and shown as E5h again.
    uint8_t form[11];
    ASSERT_TRUE(make_name11("\xE5X.Y", form));
    EXPECT_EQ(form[0], 0x05);
    char text[13];
    name11_text(form, text);
    EXPECT_STREQ(text, "\xE5X.Y");
}

TEST(FatNames, ShowsNamesAsDosDoes) {
    // clang-format off
    struct {
        const char* form;
        const char* text;
    } cases[] = {
        {"README  TXT", "README.TXT"}, {"A          ", "A"},        {".          ", "."},
        {"..         ", ".."},         {"ABCDEFGHIJK", "ABCDEFGH.IJK"}, {"MY LABELXYZ", "MY LABEL.XYZ"},
        {"lower   txt", "LOWER.TXT"},
    };
    // clang-format on
    for (const auto& c : cases) {
        char text[13];
        name11_text(reinterpret_cast<const uint8_t*>(c.form), text);
        EXPECT_STREQ(text, c.text) << c.form;
    }
}

TEST(FatNames, MatchesSearchPatterns) {
    struct {
        const char* name;
        const char* pattern;
        bool match;
    } cases[] = {
        {"README  TXT", "???????????", true},  {"README  TXT", "README  TXT", true},
        {"README  TXT", "R???????TXT", true},  {"README  TXT", "????????DOC", false},
        {"README  TXT", "README  TX ", false}, {"A          ", "A       ???", true},
        {"AB         ", "A       ???", false}, {".          ", "???????????", true},
        {"readme  txt", "README  TXT", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(name11_matches(reinterpret_cast<const uint8_t*>(c.name), c.pattern), c.match)
            << c.name << " / " << c.pattern;
    }
}

}  // namespace
