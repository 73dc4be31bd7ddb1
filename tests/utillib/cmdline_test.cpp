// Splitting the command tail, and asking for switches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "utillib/cmdline.h"

namespace {

// Holds copies of the words, so a result stays valid when the next split resets the global lists.
struct Split {
    std::vector<std::string> args;
    std::vector<std::string> switches;
};

// The caller owns the storage because split_words writes into the line, and tests look at the cut
// line or ask for switches after this returns.
Split split(const std::string& line, std::vector<char>* storage) {
    storage->assign(line.begin(), line.end());
    // The assign copies no closing zero, and split_words needs one to find the end.
    storage->push_back('\0');
    reset_command_line();
    split_words(storage->data());
    Split result;
    for (int i = 0; i < arg_count; ++i) result.args.emplace_back(arg_words[i]);
    for (int i = 0; i < switch_count; ++i) result.switches.emplace_back(switch_words[i]);
    return result;
}

struct SplitCase {
    const char* line;
    std::vector<std::string> args;
    std::vector<std::string> switches;
};

// Switches are upper-cased and arguments keep their case. A slash ends the word before it, and a
// slash alone records an empty switch. A quoted part is a word of its own even inside other text,
// but a quote that is never closed is an ordinary character, so ab"cd ef splits at the blank.
TEST(SplitWords, Table) {
    const SplitCase cases[] = {
        {"a,b;c\td", {"a", "b", "c", "d"}, {}},
        {"  file.txt/s/p", {"file.txt"}, {"S", "P"}},
        {"\"one, two; three\" /E", {"one, two; three"}, {"E"}},
        {"abc\"def ghi\"jkl", {"abc", "def ghi", "jkl"}, {}},
        {"ab\"cd ef", {"ab\"cd", "ef"}, {}},
        {"'it''s'", {"it", "s"}, {}},
        {"'say \"hi\"' x", {"say \"hi\"", "x"}, {}},
        {"\"a/b\"", {"a/b"}, {}},
        {"/pack /Tv x /r3", {"x"}, {"PACK", "TV", "R3"}},
        {"", {}, {}},
        {" ,;\t", {}, {}},
        {"/", {}, {""}},
        {"a / b", {"a", "b"}, {""}},
        {"\"\"", {""}, {}},
        {"x \"unclosed", {"x", "\"unclosed"}, {}},
        {"/\"q r\"", {}, {"Q R"}},
        {"a\"b\"/s", {"a", "b"}, {"S"}},
        {"Comment Text Keeps Case", {"Comment", "Text", "Keeps", "Case"}, {}},
    };
    for (const SplitCase& c : cases) {
        std::vector<char> storage;
        Split got = split(c.line, &storage);
        EXPECT_EQ(got.args, c.args) << "line: " << c.line;
        EXPECT_EQ(got.switches, c.switches) << "line: " << c.line;
    }
}

TEST(SplitWords, WordsBeyondTheLimitsAreCutButNotRecorded) {
    std::vector<char> storage;
    Split got = split("1 2 3 4 5 6 7 8 9 10 11 12 13 14", &storage);
    ASSERT_EQ(arg_count, 12);
    EXPECT_EQ(got.args.back(), "12");
    // The 13th word was still cut out of the line.
    std::string line(storage.data(), storage.size());
    // Building the string with its size makes the search go past the zeros that end each word; a
    // blank still left would show that cutting stopped at the limit.
    EXPECT_EQ(line.find(' '), std::string::npos);

    // Eighteen switches are given and 16 kept, the last being P. Arguments have their own limit,
    // so x is still recorded.
    got = split("/a/b/c/d/e/f/g/h/i/j/k/l/m/n/o/p/q/r x", &storage);
    EXPECT_EQ(switch_count, 16);
    EXPECT_EQ(got.switches.back(), "P");
    EXPECT_EQ(got.args, std::vector<std::string>{"x"});
}

struct SwitchCase {
    const char* line;
    const char* name;
    // What find_switch returns: 0 when absent, 1 when present, or the plus or minus code. Digits
    // do not change it.
    int16_t found;
    int16_t value;
};

// A number n comes back as n - 32767, so /R3 gives -32764. At the top of the range the codes run
// together: /R32767 gives 0 like a missing switch, and /R32768 gives 1 like a bare one. The last
// switch of a name decides, so /S+/S gives 1. /S_ is a minus to find_switch but not to
// switch_value.
TEST(Switches, FindAndValue) {
    const SwitchCase cases[] = {
        {"/S-", "S", SWITCH_MINUS, SWITCH_MINUS},
        {"/S_", "S", SWITCH_MINUS, 1},
        {"/S/S+", "S", SWITCH_PLUS, SWITCH_PLUS},
        {"/S+/S", "S", 1, 1},
        {"/R3", "R", 1, -32764},
        {"/R", "R", 1, 1},
        {"/R3X", "R", 1, 1},
        {"/RX", "R", 0, 0},
        {"/R0", "R", 1, -32767},
        {"/R32766", "R", 1, -1},
        {"/R32767", "R", 1, 0},
        {"/R32768", "R", 1, 1},
        {"/R65536", "R", 1, -32767},  // 16-bit arithmetic wraps
        {"/V246", "V", 1, 246 - 32767},
        {"/P /PACK", "P", 1, 1},
        {"/PACK", "P", 0, 0},
        {"/PACK", "PACK", 1, 1},
        {"/p", "P", 1, 1},
        {"/P1/P", "P", 1, 1},
        {"/P/P1", "P", 1, -32766},
        {"/R--", "R", 1, 1},
        {"/R+3", "R", 1, 1},
        {"/G-", "G", SWITCH_MINUS, SWITCH_MINUS},
        {"x", "S", 0, 0},
        {"/S9/SX", "S", 1, -32758},  // SX is another switch; S9 decides
    };
    for (const SwitchCase& c : cases) {
        std::vector<char> storage;
        split(c.line, &storage);
        EXPECT_EQ(find_switch(c.name), c.found) << c.line << " " << c.name;
        EXPECT_EQ(switch_value(c.name), c.value) << c.line << " " << c.name;
    }
}

struct HelpCase {
    const char* line;
    int help;
};

// A question mark asks for help only when it is the sole word and no other switch is given. /HELP
// does so beside other words and with a minus sign, but the name must match in full, so /HELPS
// does not.
TEST(Switches, WantsHelp) {
    // clang-format off
    const HelpCase cases[] = {
        {"?", 1},       {" ? ", 1},    {"/HELP", 1}, {"x /help", 1}, {"? /S", 0}, {"? /HELP", 1},
        {"? ?", 0},     {"?x", 0},     {"", 0},      {"/HELPS", 0},  {"/HELP-", 1}, {"\"?\"", 1},
    };
    // clang-format on
    for (const HelpCase& c : cases) {
        std::vector<char> storage;
        split(c.line, &storage);
        EXPECT_EQ(wants_help(), c.help) << c.line;
    }
}

}  // namespace
