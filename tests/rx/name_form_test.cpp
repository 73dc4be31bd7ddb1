// The name pattern of RX's file spec, and the display names and first
// characters of erased entries.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "entry_listing.h"
#include "file_spec.h"
#include "name_check.h"

namespace {

std::string form_text(const uint8_t* form) { return std::string(reinterpret_cast<const char*>(form), 11); }

struct PatternCase {
    const char* name;
    const char* pattern;  // 11 characters
};

TEST(MakeNamePattern, Table) {
    const PatternCase cases[] = {
        {"*.*", "???????????"},
        {"FOO.TXT", "FOO     TXT"},
        {"foo.txt", "FOO     TXT"},
        {"A.B*", "A       B??"},
        {"A.BC*", "A       BC?"},
        {"*.", "????????   "},
        {"*", "????????   "},
        {"AB*.TXT", "AB??????TXT"},
        {"A*B.TXT", "A???????TXT"},         // the '*' ends the name field
        {"ABCDEFGHIJ.TXT", "ABCDEFGHTXT"},  // more than 8: the first 8, the extension after the '.'
        {"A?C.?X?", "A?C     ?X?"},
        {"NAME", "NAME       "},
        {"A.B.C", "A       B.C"},  // a second '.' is an extension character
        {"A.TOOLONG", "A       TOO"},
        {"", "           "},
        {"*.T", "????????T  "},
    };
    for (const PatternCase& c : cases) {
        uint8_t pattern[NAME_FORM_BYTES];
        std::memset(pattern, 'x', sizeof pattern);
        make_name_pattern(c.name, pattern);
        EXPECT_EQ(form_text(pattern), c.pattern) << c.name;
    }
}

TEST(NameMatches, QuestionMarksMatchAnyByte) {
    uint8_t pattern[NAME_FORM_BYTES];
    make_name_pattern("?OO.T?T", pattern);
    EXPECT_EQ(name_matches(pattern, reinterpret_cast<const uint8_t*>("\xE5OO     TXT")), 1);
    EXPECT_EQ(name_matches(pattern, reinterpret_cast<const uint8_t*>("XOO     TAT")), 1);
    EXPECT_EQ(name_matches(pattern, reinterpret_cast<const uint8_t*>("\xE5OO     TX ")), 0);
    EXPECT_EQ(name_matches(pattern, reinterpret_cast<const uint8_t*>("\xE5OOO    TXT")), 0);
}

// A directory built entry by entry.
struct Directory {
    std::vector<uint8_t> bytes;

    // The name is a literal of exactly 11 bytes (embedded zeros allowed).
    template <size_t N> uint16_t add(const char (&name11)[N], uint8_t attribute) {
        static_assert(N == 12, "a directory name is 11 bytes");
        std::vector<uint8_t> entry(DIR_ENTRY_BYTES, 0);
        std::memcpy(entry.data(), name11, 11);
        entry[DIR_ATTRIBUTE_AT] = attribute;
        bytes.insert(bytes.end(), entry.begin(), entry.end());
        return static_cast<uint16_t>(bytes.size() / DIR_ENTRY_BYTES - 1);
    }
    uint16_t count() const { return static_cast<uint16_t>(bytes.size() / DIR_ENTRY_BYTES); }
    const uint8_t* entries() const { return bytes.data(); }
    uint8_t* entry(uint16_t index) { return bytes.data() + static_cast<size_t>(index) * DIR_ENTRY_BYTES; }
};

// The name set of a directory as it is now.
struct Names {
    NameSet set{};
    explicit Names(const Directory& dir) { EXPECT_TRUE(make_name_set(&set, dir.entries(), dir.count())); }
    ~Names() { release_name_set(&set); }
    Names(const Names&) = delete;
    Names& operator=(const Names&) = delete;
};

struct DisplayCase {
    const char* name11;
    const char* display;
};

TEST(EntryDisplayName, Table) {
    const DisplayCase cases[] = {
        {"\xE5OO     TXT", "?OO.TXT"},
        {"\xE5       TXT", "?.TXT"},
        {"\xE5OO        ", "?OO"},
        {"\xE5"
         "ABCDEFGHIJ",
         "?ABCDEFG.HIJ"},
        {"\xE5"
         "AB CD  T X",
         "?AB.T"},  // each part ends at its first blank
        {"\xE5"
         "AB\0CD  TX\0",
         "?AB.TX"},  // or at a zero byte
        {"\xE5"
         "AB     \0XY",
         "?AB"},  // an extension beginning with 00h is none
    };
    for (const DisplayCase& c : cases) {
        uint8_t entry[DIR_ENTRY_BYTES] = {};
        std::memcpy(entry, c.name11, 11);
        char name[DISPLAY_NAME_SIZE];
        entry_display_name(entry, name);
        EXPECT_STREQ(name, c.display);
    }
}

TEST(ValidFirstChar, RefusesWhatNoDosNameMayBeginWithOrHold) {
    // The fourteen, the wildcards and DEL, besides control characters and the blank.
    const char refused[] = ".\"/\\[]:|<>+=;,*?\x7F";
    for (int c = 0; c < 256; ++c) {
        bool expected = c > 0x20 && std::strchr(refused, c) == nullptr;
        if (c == 0) expected = false;
        EXPECT_EQ(valid_first_char(static_cast<uint8_t>(c)), expected ? 1 : 0) << c;
    }
    EXPECT_EQ(valid_first_char('A'), 1);
    EXPECT_EQ(valid_first_char(0xFF), 1);
    EXPECT_EQ(valid_first_char(' '), 0);
}

TEST(NameInUse, LooksAtLiveNamesOnly) {
    Directory dir;
    dir.add("AFILE      ", 0x20);
    dir.add("BFILE      ", 0x10);        // a directory counts
    dir.add("CFILE      ", 0x08);        // a volume label does not
    dir.add("DFILE      ", 0x28);        // a label with the archive bit does
    dir.add("E\0F\0I\0L\0E\0\0", 0x0F);  // a long-name entry is passed over
    uint16_t erased = dir.add("\xE5"
                              "FILE      ",
                              0x20);
    const uint8_t* e = dir.entries();
    EXPECT_EQ(name_in_use(Names(dir).set, e, erased, 'A'), 1);
    EXPECT_EQ(name_in_use(Names(dir).set, e, erased, 'a'), 1);  // the candidate is upper-cased
    EXPECT_EQ(name_in_use(Names(dir).set, e, erased, 'B'), 1);
    EXPECT_EQ(name_in_use(Names(dir).set, e, erased, 'C'), 0);
    EXPECT_EQ(name_in_use(Names(dir).set, e, erased, 'D'), 1);
    EXPECT_EQ(name_in_use(Names(dir).set, e, erased, 'E'), 0);
    EXPECT_EQ(name_in_use(Names(dir).set, e, erased, 'F'), 0);
    // Giving an entry back with E5h as its first byte would leave it erased:
    // the entry itself holds that name.
    EXPECT_EQ(name_in_use(Names(dir).set, e, erased, 0xE5), 1);
    EXPECT_EQ(automatic_first_char(Names(dir).set, e, erased), 'C');
}

TEST(NameInUse, EndsAtTheEndMarkAndNotBefore) {
    Directory dir;
    dir.add("\x05"
            "FILE      ",
            0x20);  // a live name beginning with E5h
    dir.add("AFILE      ", 0x20);
    uint16_t erased = dir.add("\xE5"
                              "FILE      ",
                              0x20);
    dir.add("\0"
            "          ",
            0x00);
    dir.add("BFILE      ", 0x20);  // after the end of the directory
    const uint8_t* e = dir.entries();
    EXPECT_EQ(name_in_use(Names(dir).set, e, erased, 'A'), 1);
    EXPECT_EQ(name_in_use(Names(dir).set, e, erased, 'B'), 0);
    EXPECT_EQ(automatic_first_char(Names(dir).set, e, erased), 'B');
}

TEST(NameInUse, ComparesTheNameAsTheDisplayNameGivesItBack) {
    Directory dir;
    dir.add("AAB     TXT", 0x20);
    uint16_t erased = dir.add("\xE5"
                              "AB CD  TXT",
                              0x20);  // gives back ?AB.TXT
    EXPECT_EQ(name_in_use(Names(dir).set, dir.entries(), erased, 'A'), 1);
    uint8_t form[11];
    restored_name_form(dir.entries(), erased, 'q', form);
    EXPECT_EQ(form_text(form), "QAB     TXT");
}

TEST(AutomaticFirstChar, LettersThenDigitsThenNone) {
    Directory dir;
    for (char c = 'A'; c <= 'Z'; ++c) {
        char name[12] = "XNAME   DAT";
        name[0] = c;
        dir.add(name, 0x20);
    }
    uint16_t erased = dir.add("\xE5NAME   DAT", 0x20);
    EXPECT_EQ(automatic_first_char(Names(dir).set, dir.entries(), erased), '0');
    for (char c = '0'; c <= '9'; ++c) {
        char name[12] = "XNAME   DAT";
        name[0] = c;
        dir.add(name, 0x20);
    }
    EXPECT_EQ(automatic_first_char(Names(dir).set, dir.entries(), erased), 0);
    // Another extension is another name.
    uint16_t other = dir.add("\xE5NAME   DOC", 0x20);
    EXPECT_EQ(automatic_first_char(Names(dir).set, dir.entries(), other), 'A');
}

}  // namespace
