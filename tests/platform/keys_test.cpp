// The terminal key decoder, from tables of the byte sequences terminals send.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/terminal_keys.h"

namespace {

// Decodes a whole byte string as the terminal machine does, the bytes
// having all arrived: keys and cursor reports in order ("R row col").
std::vector<std::string> decode_all(const std::string& bytes, bool want_report = false) {
    std::vector<std::string> out;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes.data());
    size_t left = bytes.size();
    while (left > 0) {
        DecodedKey d = decode_key(p, left, false, want_report);
        if (d.status == KeyStatus::NeedMore) d = decode_key(p, left, true, want_report);  // the Esc timeout passed
        if (d.status == KeyStatus::Key) {
            char text[8];
            snprintf(text, sizeof text, "%04X", d.key);
            out.push_back(text);
        } else if (d.status == KeyStatus::CursorReport) {
            out.push_back("R" + std::to_string(d.row) + "," + std::to_string(d.col));
        }
        if (d.used == 0) break;
        p += d.used;
        left -= d.used;
    }
    return out;
}

std::string one(const std::string& bytes) {
    std::vector<std::string> keys = decode_all(bytes);
    if (keys.size() != 1) return "count " + std::to_string(keys.size());
    return keys[0];
}

struct KeyCase {
    const char* bytes;
    const char* key;  // "%04X" of scan << 8 | char
};

TEST(KeyDecoder, PlainAndControlKeys) {
    // clang-format off
    const KeyCase cases[] = {
        {"a", "1E61"},   {"A", "1E41"},    {"z", "2C7A"},    {"1", "0231"},  {"!", "0221"},
        {"0", "0B30"},   {" ", "3920"},    {"\\", "2B5C"},   {"|", "2B7C"},  {"~", "297E"},
        {"/", "352F"},   {"?", "353F"},    {"\r", "1C0D"},   {"\t", "0F09"}, {"\x7f", "0E08"},
        {"\x08", "0E7F"}, {"\x01", "1E01"}, {"\x1a", "2C1A"}, {"\x03", "2E03"}, {"\x11", "1011"},
    };
    // clang-format on
    for (const KeyCase& c : cases) EXPECT_EQ(one(c.bytes), c.key) << "bytes " << c.bytes;
}

TEST(KeyDecoder, CursorAndEditingKeys) {
    // clang-format off
    const KeyCase cases[] = {
        // xterm and tmux, normal and application cursor mode
        {"\x1b[A", "4800"}, {"\x1b[B", "5000"}, {"\x1b[C", "4D00"}, {"\x1b[D", "4B00"},
        {"\x1bOA", "4800"}, {"\x1bOD", "4B00"}, {"\x1b[H", "4700"}, {"\x1b[F", "4F00"},
        {"\x1bOH", "4700"}, {"\x1bOF", "4F00"},
        {"\x1b[1~", "4700"}, {"\x1b[4~", "4F00"}, {"\x1b[7~", "4700"}, {"\x1b[8~", "4F00"},
        {"\x1b[2~", "5200"}, {"\x1b[3~", "5300"}, {"\x1b[5~", "4900"}, {"\x1b[6~", "5100"},
        // modifiers
        {"\x1b[1;5D", "7300"}, {"\x1b[1;5C", "7400"}, {"\x1b[1;5H", "7700"}, {"\x1b[1;5F", "7500"},
        {"\x1b[5;5~", "8400"}, {"\x1b[6;5~", "7600"}, {"\x1b[1;2A", "4800"}, {"\x1b[Z", "0F00"},
        // rxvt: Ctrl-arrows with SS3 lower case, Ctrl/Shift endings
        {"\x1bOd", "7300"}, {"\x1bOc", "7400"}, {"\x1b[7^", "7700"}, {"\x1b[8^", "7500"},
        {"\x1b[5^", "8400"}, {"\x1b[6^", "7600"}, {"\x1b[a", "4800"}, {"\x1b[2$", "5200"},
        // keypad in application mode
        {"\x1bOM", "1C0D"}, {"\x1bOp", "5230"}, {"\x1bOk", "4E2B"},
    };
    // clang-format on
    for (const KeyCase& c : cases) EXPECT_EQ(one(c.bytes), c.key) << "bytes ESC" << (c.bytes + 1);
}

TEST(KeyDecoder, FunctionKeys) {
    // clang-format off
    const KeyCase cases[] = {
        // xterm / tmux
        {"\x1bOP", "3B00"}, {"\x1bOQ", "3C00"}, {"\x1bOR", "3D00"}, {"\x1bOS", "3E00"},
        {"\x1b[15~", "3F00"}, {"\x1b[17~", "4000"}, {"\x1b[18~", "4100"}, {"\x1b[19~", "4200"},
        {"\x1b[20~", "4300"}, {"\x1b[21~", "4400"},
        {"\x1b[1;2P", "5400"}, {"\x1b[1;2R", "5600"}, {"\x1b[21;2~", "5D00"},
        {"\x1b[1;5P", "5E00"}, {"\x1b[21;5~", "6700"}, {"\x1b[1;3P", "6800"}, {"\x1b[21;3~", "7100"},
        {"\x1b[1;7S", "6B00"},  // Ctrl-Alt: Alt wins, as in the BIOS
        {"\x1bO5P", "5E00"},    // an older SS3 form with the modifier
        // rxvt / Linux console
        {"\x1b[11~", "3B00"}, {"\x1b[14~", "3E00"}, {"\x1b[[A", "3B00"}, {"\x1b[[E", "3F00"},
        {"\x1b[25~", "5600"}, {"\x1b[34~", "5D00"}, {"\x1b[11^", "5E00"}, {"\x1b[21^", "6700"},
    };
    // clang-format on
    for (const KeyCase& c : cases) EXPECT_EQ(one(c.bytes), c.key) << "bytes ESC" << (c.bytes + 1);
}

TEST(KeyDecoder, AltKeysAndEsc) {
    // clang-format off
    const KeyCase cases[] = {
        {"\x1b" "a", "1E00"}, {"\x1b" "A", "1E00"}, {"\x1bq", "1000"}, {"\x1bm", "3200"},
        {"\x1b" "1", "7800"}, {"\x1b" "9", "8000"}, {"\x1b" "0", "8100"}, {"\x1b-", "8200"},
        {"\x1b", "011B"},
    };
    // clang-format on
    for (const KeyCase& c : cases) EXPECT_EQ(one(c.bytes), c.key) << "bytes ESC" << (c.bytes + 1);
    // Two presses of Esc, and Esc before a key that came later.
    EXPECT_EQ(decode_all("\x1b\x1b"), (std::vector<std::string>{"011B", "011B"}));
    EXPECT_EQ(decode_all("\x1b\r"), (std::vector<std::string>{"011B", "1C0D"}));
}

TEST(KeyDecoder, KeysDos3LacksAreNotDelivered) {
    const char* lacking[] = {
        "\x1b[23~",
        "\x1b[24~",
        "\x1b[1;5A",
        "\x1b[1;3D",
        "\x1b[3;5~",
        "\x1b[200~",
        "\x1b[?1;2c",
        "\x1b[1;2;3;4;5X",
        "\x1b\x7f",
        "\x1bOX",
        "\xe2\x82\xac" /* euro sign */,
        "\x1b]",
        "\x1b[I",
    };
    for (const char* bytes : lacking) EXPECT_TRUE(decode_all(bytes).empty()) << "bytes " << bytes + 1;
    // A sequence that is not finished waits for more, until the timeout.
    const uint8_t partial[] = {0x1b, '[', '1', ';'};
    EXPECT_EQ(decode_key(partial, sizeof partial, false, false).status, KeyStatus::NeedMore);
    EXPECT_EQ(decode_key(partial, sizeof partial, true, false).status, KeyStatus::Skip);
    const uint8_t esc[] = {0x1b};
    EXPECT_EQ(decode_key(esc, 1, false, false).status, KeyStatus::NeedMore);
    // What follows an unknown sequence is decoded as itself.
    EXPECT_EQ(decode_all("\x1b[24~x"), (std::vector<std::string>{"2D78"}));
}

TEST(KeyDecoder, CodePage437FromUtf8) {
    const KeyCase cases[] = {
        {"\xc3\xa9", "0082"},      // é
        {"\xc3\x87", "0080"},      // Ç
        {"\xe2\x96\x91", "00B0"},  // light shade
        {"\xce\xb1", "00E0"},      // alpha
        {"\xc2\xa0", "00FF"},      // no-break space
    };
    for (const KeyCase& c : cases) EXPECT_EQ(one(c.bytes), c.key) << "bytes " << c.bytes;
    // Broken UTF-8 gives nothing and does not swallow what follows.
    EXPECT_EQ(decode_all("\xc3"
                         "a"),
              (std::vector<std::string>{"1E61"}));
    EXPECT_EQ(decode_all("\xff"
                         "b"),
              (std::vector<std::string>{"3062"}));
}

TEST(KeyDecoder, CursorPositionReport) {
    // While a report is awaited it is one, else xterm's Ctrl-F3.
    EXPECT_EQ(decode_all("\x1b[1;5R", true), (std::vector<std::string>{"R1,5"}));
    EXPECT_EQ(decode_all("\x1b[1;5R", false), (std::vector<std::string>{"6000"}));
    EXPECT_EQ(decode_all("x\x1b[24;80R", true), (std::vector<std::string>{"2D78", "R24,80"}));
}

}  // namespace
