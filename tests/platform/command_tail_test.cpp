// The DOS command tail built from the host's arguments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host.h"

namespace {

int tail_of(std::vector<std::string> words, std::string* text) {
    std::vector<char*> argv;
    static char program[] = "PROGRAM";
    argv.push_back(program);
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    char out[128];
    int n = host_command_tail(static_cast<int>(words.size() + 1), argv.data(), out);
    if (n >= 0) *text = out;
    return n;
}

TEST(CommandTail, Quoting) {
    struct Case {
        std::vector<std::string> words;
        const char* tail;
    } cases[] = {
        {{}, ""},
        {{"C:\\*.*"}, "C:\\*.*"},
        {{"*.DOC", "/S", "/P"}, "*.DOC /S /P"},
        {{"my comment"}, "\"my comment\""},
        {{"a,b"}, "\"a,b\""},
        {{"a;b"}, "\"a;b\""},
        {{"tab\there"}, "\"tab\there\""},
        {{""}, "\"\""},
        {{"x", "", "y"}, "x \"\" y"},
        {{"say \"hi\""}, "'say \"hi\"'"},
        {{"a\"b"}, "a\"b"},  // a quote alone needs no quoting
        {{"it's"}, "it's"},
        // Words typed in UTF-8 arrive in code page 437 when it has every
        // character; otherwise as the host's bytes.
        {{"caf\xc3\xa9 cr\xc3\xa8me"}, "\"caf\x82 cr\x8ame\""},
        {{"\xe2\x95\x94\xc2\xbd"}, "\xc9\xab"},
        {{"\xe2\x82\xac"
          "5"},
         "\xe2\x82\xac"
         "5"},                     // no euro sign in the code page
        {{"bad\xc3"}, "bad\xc3"},  // cut short: not UTF-8
    };
    for (const Case& c : cases) {
        std::string text;
        int n = tail_of(c.words, &text);
        EXPECT_EQ(n, static_cast<int>(std::string(c.tail).size())) << c.tail;
        EXPECT_EQ(text, c.tail);
    }
}

TEST(CommandTail, TheLimitIs126Characters) {
    std::string text;
    EXPECT_EQ(tail_of({std::string(126, 'A')}, &text), 126);
    EXPECT_EQ(tail_of({std::string(127, 'A')}, &text), -1);
    EXPECT_EQ(tail_of({std::string(62, 'A'), std::string(63, 'B')}, &text), 126);
    EXPECT_EQ(tail_of({std::string(62, 'A'), std::string(64, 'B')}, &text), -1);
    // The quotes count: 124 characters and two quotes fit, 125 do not.
    EXPECT_EQ(tail_of({std::string(123, 'A') + " "}, &text), 126);
    EXPECT_EQ(tail_of({std::string(124, 'A') + " "}, &text), -1);
}

}  // namespace
