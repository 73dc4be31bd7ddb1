// The player's command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "options.h"

namespace {

struct Parsed {
    OptionsResult result;
    PlayerOptions options;
};

// args is a copy, so argv can hold writable pointers into its strings during the call. The reset
// has to come before parsing, or it would wipe out what the words had set.
Parsed parse(std::vector<std::string> args) {
    std::vector<char*> argv{const_cast<char*>("MORVIX")};
    for (std::string& a : args) argv.push_back(a.data());
    Parsed p;
    options_reset(&p.options);
    p.result = parse_command_line(static_cast<int>(argv.size()), argv.data(), &p.options);
    return p;
}

// A word must match as a whole but in either case, so -SNOW passes while -sno and -snowy don't. A
// later screen word replaces an earlier one: -slow and then -ega leaves 'e'. -xxx is accepted and
// leaves the letter at 0.
TEST(Options, Words) {
    struct Case {
        std::vector<std::string> args;
        OptionsResult result;
        char letter;
    } cases[] = {
        {{"-snow"}, OptionsResult::Ok, 'e'},
        {{"-SNOW"}, OptionsResult::Ok, 'e'},
        {{"-Slow"}, OptionsResult::Ok, 's'},
        {{"-ega"}, OptionsResult::Ok, 'e'},
        {{"-compaq"}, OptionsResult::Ok, 'e'},
        {{"-slow", "-ega"}, OptionsResult::Ok, 'e'},
        {{"-xxx"}, OptionsResult::Ok, 0},
        {{"-snowy"}, OptionsResult::UnknownOption, 0},
        {{"-sno"}, OptionsResult::UnknownOption, 0},
        {{"-"}, OptionsResult::UnknownOption, 0},
        {{"--snow"}, OptionsResult::UnknownOption, 0},
    };
    for (const Case& c : cases) {
        Parsed p = parse(c.args);
        EXPECT_EQ(p.result, c.result) << c.args[0];
        // The letter counts only after a successful parse; in the failing rows it is a filler.
        if (c.result == OptionsResult::Ok) {
            EXPECT_EQ(p.options.screen_letter, c.letter) << c.args[0];
        }
    }
    EXPECT_TRUE(parse({"-macros"}).options.macros_wanted);
}

// The last word that is not an option becomes the name, cut to 50 characters.
TEST(Options, ShowName) {
    EXPECT_STREQ(parse({"a", "b"}).options.show_name, "b");
    EXPECT_STREQ(parse({std::string(60, 'n')}).options.show_name, std::string(50, 'n').c_str());
    EXPECT_STREQ(parse({}).options.show_name, "");
}

// The limit is the number plus 2, so 999 gives 1001 and 0 gives 2. The bound is on the value, not
// on the digits: 0999 passes and 1000 fails. A closing -mem without a number gives 1024, and -5 is
// taken as the number, not as another option.
TEST(Options, Mem) {
    struct Case {
        std::vector<std::string> args;
        OptionsResult result;
        uint16_t limit;
    } cases[] = {
        {{"-mem", "999"}, OptionsResult::Ok, 1001},  {{"-mem", "0999"}, OptionsResult::Ok, 1001},
        {{"-mem", "0"}, OptionsResult::Ok, 2},       {{"-mem", ""}, OptionsResult::Ok, 2},
        {{"-mem"}, OptionsResult::Ok, 1024},         {{"-mem", "1000"}, OptionsResult::BadMem, 0},
        {{"-mem", "12x"}, OptionsResult::BadMem, 0}, {{"-mem", "-5"}, OptionsResult::BadMem, 0},
        {{"-MEM", "100"}, OptionsResult::Ok, 102},
    };
    for (const Case& c : cases) {
        Parsed p = parse(c.args);
        EXPECT_EQ(p.result, c.result) << c.args.size();
        if (c.result == OptionsResult::Ok) {
            EXPECT_EQ(p.options.pool_limit_kb, c.limit);
        }
    }
}

TEST(Options, Xlate) {
    // A group is four hex digits: the attribute to replace, then its replacement. The other
    // entries are 0x07 already while 0x70 starts as itself, so this one group makes all 256 alike.
    Parsed p = parse({"-xlate", "7007"});
    ASSERT_EQ(p.result, OptionsResult::Ok);
    EXPECT_TRUE(p.options.xlate_on);
    for (int a = 0; a < 256; ++a) EXPECT_EQ(p.options.xlate_table[a], 0x07) << a;

    p = parse({"-xlate"});
    ASSERT_EQ(p.result, OptionsResult::Ok);
    EXPECT_TRUE(p.options.xlate_on);
    EXPECT_EQ(p.options.xlate_table[0x70], 0x70);
    EXPECT_EQ(p.options.xlate_table[0x1F], 0x07);

    p = parse({"-xlate", "1F4e1f2A"});  // a later group for the same attribute wins
    ASSERT_EQ(p.result, OptionsResult::Ok);
    EXPECT_EQ(p.options.xlate_table[0x1F], 0x2A);

    p = parse({"-xlate", "7007", "-xlate"});  // a second -xlate resets the table
    EXPECT_EQ(p.options.xlate_table[0x70], 0x70);

    // The first two have the wrong number of digits and the third has a g. "-mem" has four
    // characters but is still read as the value of -xlate, where it fails as hex.
    for (const char* bad : {"700", "70071", "70g7", "-mem"})
        EXPECT_EQ(parse({"-xlate", bad}).result, OptionsResult::BadXlate) << bad;
    EXPECT_EQ(parse({"-xlate", ""}).result, OptionsResult::Ok);
    EXPECT_FALSE(parse({}).options.xlate_on);
}

// The bell and the line ends are part of the text: the usage message rings first, the other two
// ring last.
TEST(Options, MessagesAreExact) {
    EXPECT_STREQ(options_error_text(OptionsResult::UnknownOption),
                 "\aMORVIX: Unknown option.  Usage is: MORVIX filename options\r\n\r\n"
                 "        Options are: -snow, -ega, -compaq, -slow, -macros, -xlate, -mem\r\n\r\n");
    EXPECT_STREQ(options_error_text(OptionsResult::BadXlate), "MORVIX: Bad hex number in -xlate.\r\n\a");
    EXPECT_STREQ(options_error_text(OptionsResult::BadMem), "MORVIX: Bad -mem value.  Max 999.\r\n\a");
}

}  // namespace
